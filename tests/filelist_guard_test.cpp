/*
 * Runs passes over a scratch board and judges them by the message rows and by the bytes and names
 * left on disk. The return value cannot tell the outcomes apart, as a refused pass and a finished
 * one both give -1. Tests with a refused pass compare the listing, its backup or the directory's
 * names with what was there before. One test starts the real binary instead, because it has to be
 * killed from outside, and the last checks how kept stretches are joined, without a board.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <chrono>
#include <set>
#include <thread>

#include "filelist/listing_guard.h"
#include "platform/run_lock.h"
#include "tests/filelist_board.h"

// Before a pass touches anything: a download directory it can read, no
// other run on the listing, and a listing it may replace in place; and the
// new listing gets everything the old one had about who may write it.

namespace {
constexpr KeyCode LowerY = 0x1579;

// A set makes the comparison independent of directory order, and a backup or temporary file left
// behind shows up as an extra name.
std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  // The lock beside the listing stays, as it must.
  for (auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename() != ".rezevori.lock") names.insert(e.path().filename().string());
  return names;
}
}  // namespace

TEST(PassGuard, DownloadDirectoryThatCannotBeRead) {
  struct Case {
    const char* what;
    const char* downloadPath;
    std::function<void(const Board&)> prepare;
    // A long path loses its start, not its end: in the last case the 9 characters "C:\A\VERY" give
    // way to "..." and the remaining 36 are shown whole.
    const char* row22;
    const char* row23;  // why, as the batch report says it
  };
  const Case cases[] = {
      {"gone", "C:\\GONE\\", [](const Board&) {}, "Download Directory Not Found: C:\\GONE\\", "no such directory"},
      {"not a directory", "C:\\PLAIN\\", [](const Board& b) { writeFile(b.dir.path + "/PLAIN", "x"); },
       "Download Directory Not Found: C:\\PLAIN\\", "not a directory"},
      {"drive not mapped", "Q:\\FILES\\", [](const Board&) {}, "Download Directory Not Found: Q:\\FILES\\",
       "drive Q is not mapped (REZEVORI_DRIVES)"},
      {"a long path ends the row", "C:\\A\\VERY\\LONG\\PATH\\OF\\DOWNLOAD\\FOLDERS\\GONE\\",
       [](const Board&) {}, "Download Directory Not Found: ...\\LONG\\PATH\\OF\\DOWNLOAD\\FOLDERS\\GONE\\",
       "no such directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    c.prepare(board);
    // A CD-ROM area keeps its listing elsewhere: only its files are gone.
    setArea("Disc", c.downloadPath, true, "5");
    // Neither file exists, so a pass that took an unreadable directory for an empty one would find
    // both entries without a file.
    const std::string old = "ONE.ZIP  1 2 3\r\nTWO.ZIP  1 2 3\r\n";
    writeFile(board.display + "qwfiles.5", old);
    EXPECT_EQ(runPass(), -1) << "the program goes on";
    EXPECT_EQ(messageRow(22), c.row22);
    EXPECT_EQ(messageRow(23), c.row23);
    EXPECT_EQ(namesIn(board.display), std::set<std::string>{"qwfiles.5"});
    EXPECT_EQ(readFile(board.display + "qwfiles.5"), old);
  }
}

TEST(PassGuard, AnotherRunHoldsTheListing) {
  Board board;
  const std::string old = "GONE.ZIP  1 2 3\r\n";
  writeFile(board.listing(), old);
  char resolved[4096];
  // realpath needs an existing file, so the listing is written first; on failure the buffer would
  // hold nothing usable for the lock calls.
  ASSERT_NE(realpath(board.listing().c_str(), resolved), nullptr);
  LockAttempt other = takeListingLock(resolved, LockWait{});
  ASSERT_EQ(other.end, LockEnd::Taken);
  EXPECT_EQ(runPass(), -1);
  EXPECT_EQ(messageRow(22), "File Area #7 Is Being Processed By Another Run");
  // With the listing's own name alone here, the refused pass has left no backup and no
  // half-written listing.
  EXPECT_EQ(namesIn(board.files), std::set<std::string>{"dozidod.avo"});
  releaseListingLock(other.fd);
  // Once it has gone, the pass runs, and lets go of the lock at its end.
  scriptKeys({LowerY});
  EXPECT_EQ(runPass(), -1);
  EXPECT_EQ(readFile(board.backup()), old);
  // Taking the lock again proves that the finished pass released it, since this attempt would
  // otherwise not end as Taken.
  LockAttempt after = takeListingLock(resolved, LockWait{});
  EXPECT_EQ(after.end, LockEnd::Taken);
  releaseListingLock(after.fd);
}

TEST(PassGuard, ListingsThatCannotBeReplacedInPlace) {
  struct Case {
    const char* what;
    std::function<void(const Board&)> prepare;
    bool asNobody;  // run by another user than the listing's owner
  };
  // Mode 0444 does not stop root from writing, so when the tests run as root the refusal has to
  // come from the file's mode, not from a failed open. With a second hard link, putting a new file
  // under the listing's name would leave OTHER.AVO with the old bytes.
  const Case cases[] = {
      {"another hard link", [](const Board& b) { link(b.listing().c_str(), (b.dir.path + "/OTHER.AVO").c_str()); }, false},
      {"write-protected", [](const Board& b) { chmod(b.listing().c_str(), 0444); }, false},
      {"owned by another user", [](const Board&) {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.asNobody && geteuid() != 0) continue;  // only root can run the pass as another user
    Board board;
    const std::string old = "GONE.ZIP  1 2 3\r\n";
    writeFile(board.listing(), old);
    writeFile(board.backup(), "older backup\r\n");
    c.prepare(board);
    if (c.asNobody) {  // the directories are no obstacle, the owner is
      chmod(board.dir.path.c_str(), 0755);
      chmod(board.files.c_str(), 0777);
    }
    // The rows are compared inside the callable because just a number comes back: 1 means a wrong
    // return value, 2 wrong rows, 0 both as expected.
    int status = inChild([&] {
      if (runPass() != -1) return 1;
      return messageRow(22) == "Listing Cannot Be Replaced Safely, Not Processed:" &&
                     messageRow(23) == "C:\\FILES\\dozidod.avo"
                 ? 0
                 : 2;
    }, c.asNobody);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(board.listing()), old);
    EXPECT_EQ(readFile(board.backup()), "older backup\r\n") << "a refused listing keeps its old backup";
  }
}

TEST(PassGuard, NewListingKeepsExtendedAttributes) {
  Board board;
  writeFile(board.listing(), "GONE.ZIP  1 2 3\r\n KEEP\r\n");
  // The stored value is 6 bytes, the closing zero included, which is why the size is compared with
  // sizeof and the result can be read as a string.
  const char value[] = "board";
  if (setxattr(board.listing().c_str(), "user.rezevori-test", value, sizeof value, 0) != 0)
    GTEST_SKIP() << "no user extended attributes on this file system";
  scriptKeys({LowerY});
  EXPECT_EQ(runPass(), -1);
  EXPECT_EQ(readFile(board.listing()), " KEEP\r\n");
  char got[16] = {};
  EXPECT_EQ(getxattr(board.listing().c_str(), "user.rezevori-test", got, sizeof got), static_cast<ssize_t>(sizeof value));
  EXPECT_STREQ(got, "board");
}

TEST(PassGuard, AnUnpackerDiesWithTheProgram) {
  Board board;
  writeFile(board.listing(), "SLOW.ZIP  1 2 3\r\n");
  board.file("SLOW.ZIP", "PK");
  const std::string bin = board.dir.path + "/bin", pidFile = board.dir.path + "/unzip.pid";
  std::filesystem::create_directory(bin);
  // The shell's process number stays valid after exec, so the file names the sleeping process
  // itself. Writing under another name and then moving it keeps the loop below from reading a file
  // that is still empty.
  writeFile(bin + "/unzip", "#!/bin/sh\necho $$ > '" + pidFile + ".new'\nmv '" + pidFile + ".new' '" + pidFile +
                                "'\nexec sleep 30\n");
  ASSERT_EQ(chmod((bin + "/unzip").c_str(), 0755), 0);
  writeFile(board.dir.path + "/AREAS.DAT", areaRecord("Games", "C:\\FILES\\"));
  writeFile(board.dir.path + "/TEST.CFG", "C:\\AREAS.DAT\r\nC:\\DISPLAY\\\r\nY\r\n");
  // The exec makes the program take over the shell's process, so the number fork returned is the
  // program's and the kill below hits it, not a shell around it. The scratch bin directory comes
  // first in PATH so that its unzip is found before an installed one.
  std::string command = "cd " + shq(board.dir.path) + " && PATH=" + shq(bin) + ":$PATH REZEVORI_DRIVES=C=" +
                        shq(board.dir.path) + " exec " + shq(rezevoriBinary()) + " --batch 1 --quiet TEST.CFG" +
                        " >/dev/null 2>&1 </dev/null";
  std::fflush(nullptr);
  pid_t tool = fork();
  if (tool == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  pid_t unzip = 0;
  // Waits up to 5 seconds, 500 rounds of 10 ms, for the script to report itself.
  for (int i = 0; i < 500 && unzip == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (fileExists(pidFile)) unzip = std::atoi(readFile(pidFile).c_str());
  }
  ASSERT_GT(unzip, 0) << "the unpacker never started";
  // SIGKILL cannot be caught, so the program gets no chance to stop its unpacker now; whatever
  // ends it must have been arranged beforehand.
  kill(tool, SIGKILL);
  waitpid(tool, nullptr, 0);
  bool gone = false;
  // Signal 0 sends nothing and just asks whether the process exists. The 2 seconds allowed are far
  // below the script's 30, so a process found gone did not simply finish its sleep.
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = kill(unzip, 0) != 0;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!gone) kill(unzip, SIGKILL);
  EXPECT_TRUE(gone) << "the unpacker outlived the program";
  EXPECT_EQ(readFile(board.listing()), "SLOW.ZIP  1 2 3\r\n");
}

TEST(KeptRuns, KeptLinesInARowAreOneRunAndTheCapHolds) {
  // Two kept lines in a row, a rewritten one between (the new listing's
  // offsets jump), then a line left out (the listing's offsets jump).
  KeptRuns kept;
  // A stretch joins the run before it when it continues both offsets: {20, 20, 5} follows {0, 0,
  // 20} and gives length 25. {60, 40, 9} continues the new offset, 37 + 3, but not the old one, 47
  // + 3, so it starts a run of its own.
  for (const KeptStretch& s : std::vector<KeptStretch>{{0, 0, 20}, {20, 20, 5}, {40, 30, 7}, {47, 37, 3}, {60, 40, 9}})
    kept.add(s);
  ASSERT_EQ(kept.runs.size(), 3u);
  EXPECT_TRUE(kept.runs[0].oldAt == 0 && kept.runs[0].newAt == 0 && kept.runs[0].length == 25);
  EXPECT_TRUE(kept.runs[1].oldAt == 40 && kept.runs[1].newAt == 30 && kept.runs[1].length == 10);
  EXPECT_TRUE(kept.runs[2].oldAt == 60 && kept.runs[2].newAt == 40 && kept.runs[2].length == 9);
  // Old offsets advance by 10 for a length of 5, so no two of these join, although their new
  // offsets are adjacent. Twice Cap stretches on top of the three runs must still stop at Cap.
  for (long long i = 0; i < static_cast<long long>(KeptRuns::Cap) * 2; ++i) kept.add({100 + 10 * i, 100 + 5 * i, 5});
  EXPECT_EQ(kept.runs.size(), KeptRuns::Cap) << "a pass that rewrites every other entry keeps no more";
  // Capacity is checked, not size, because clearing a vector alone would keep its memory.
  kept.release();
  EXPECT_EQ(kept.runs.capacity(), 0u);
}
