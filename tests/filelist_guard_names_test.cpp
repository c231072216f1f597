#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/dosfs.h"
#include "tests/test_support.h"

// The names of a download directory are kept while its modification time
// stays. Names read in the moment the directory last changed prove nothing
// about absence: a file added in that same moment leaves the time as it
// was. The directory's time is set by hand here, so the moment is not left
// to the clock.

namespace {
void setTime(const std::string& dir, const struct timespec& when) {
  struct timespec both[2] = {when, when};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), both, 0), 0);
}

struct timespec secondsFromNow(long long seconds, long nanoseconds) {
  return {static_cast<time_t>(std::time(nullptr) + seconds), nanoseconds};
}
}  // namespace

TEST(NameTable, NamesReadInTheMomentOfAChangeAreNoProofOfAbsence) {
  struct Case {
    const char* what;
    long long seconds;  // the directory's time, from now
    long nanoseconds;
    bool racy;
  } cases[] = {
      {"a clock behind the file system's", 30, 123456789, true},
      {"whole seconds only, this second", 0, 0, true},
      {"whole seconds only, a second ago", -1, 0, true},
      {"changed a while before", -100, 123456789, false},
      {"whole seconds only, a while before", -100, 0, false},
  };
  for (const Case& c : cases)
    for (bool byHostPath : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (byHostPath ? ", names first read for a DOS name" : ""));
      ScratchDir dir;
      const std::string files = dir.path + "/FILES";
      std::filesystem::create_directory(files);
      writeFile(files + "/OLD.ZIP", "1");
      setenv("REZEVORI_DRIVES", ("C=" + dir.path).c_str(), 1);
      forgetDirectories();
      const struct timespec moment = secondsFromNow(c.seconds, c.nanoseconds);
      setTime(files, moment);

      if (byHostPath)
        EXPECT_EQ(hostPath("C:\\FILES\\new.zip"), files + "/new.zip");
      else
        EXPECT_FALSE(lookUpListedFile("C:\\FILES\\new.zip").plain);
      // Uploaded in the same moment: the directory keeps its time.
      writeFile(files + "/NEW.ZIP", "22");
      setTime(files, moment);

      // Looked at again the same way the names were first read.
      if (byHostPath) {
        EXPECT_EQ(hostPath("C:\\FILES\\new.zip"), files + (c.racy ? "/NEW.ZIP" : "/new.zip"));
        EXPECT_EQ(isPlainFile("C:\\FILES\\new.zip"), c.racy);
      }
      ListedFile found = lookUpListedFile("C:\\FILES\\new.zip");
      if (c.racy) {
        EXPECT_TRUE(found.plain) << "the names are read again";
        EXPECT_EQ(found.length, 2);
      } else {
        // Names read well after the last change are trusted: a change
        // would have moved the time.
        EXPECT_FALSE(found.plain) << "the names kept stand";
      }
      forgetDirectories();
      unsetenv("REZEVORI_DRIVES");
    }
}
