#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "tests/cron_board.h"
#include "tests/test_support.h"

// Unpackers that cannot start for want of processes: the batch goes on with
// fewer workers and tries the entry again; only when one at a time cannot
// start either is the entry kept and the run failed.

namespace fs = std::filesystem;

namespace {
// A user of its own, so that no other process counts against its process
// limit: the limit counts every process of the user on the machine, and
// other runs of the suite run this test at the same time.
uid_t limitedUid() {
  static const uid_t uid = [] {
    // below the fixed users other tests take (64918, and nobody at 65534)
    for (uid_t u = 61000 + static_cast<uid_t>(getpid()) % 3000;; ++u)
      if (shellOutput("ps -o pid= -u " + std::to_string(u)).empty()) return u;
  }();
  return uid;
}

std::string limitedUser() {
  std::string id = std::to_string(limitedUid());
  return "setpriv --reuid=" + id + " --regid=" + id + " --clear-groups";
}

// Area 1 with `archives` archives that the fake unzip gives a one-line
// description each, by builtins of the shell only: it starts no process.
void makeArchiveBoard(CronBoard& board, int archives) {
  board.make(0, 0);
  std::string listing;
  for (int i = 0; i < archives; ++i) {
    std::string name = "ARC" + std::to_string(i) + ".ZIP";
    listing += name + "  1 01-01-90  Old words " + std::to_string(i) + "\r\n";
    writeFile(board.root + "/FILES/" + name, "no zip " + std::to_string(i));
  }
  writeFile(board.root + "/FILES/DOZIDOD.AVO", listing);
  fs::create_directories(board.root + "/bin");
  writeFile(board.root + "/bin/unzip", "#!/bin/sh\nprintf 'Fresh words\\r\\n' >FILE_ID.DIZ\nexit 0\n");
  fs::permissions(board.root + "/bin/unzip", fs::perms::all);
  std::string id = std::to_string(limitedUid());
  ASSERT_EQ(std::system(("chown -R " + id + ":" + id + " " + shq(board.root)).c_str()), 0);
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}
}  // namespace

TEST(BatchLimits, UnpackersThatCannotStartAreTriedAgainWithFewerWorkers) {
  if (geteuid() != 0 || shellOutput("command -v prlimit && command -v setpriv").empty())
    GTEST_SKIP() << "needs root, prlimit and setpriv to run as a user with a process limit";
  struct Case {
    int processes;  // for the program, its threads and its unpackers together
    const char* jobs;
    int status;
    bool taken;  // every description came in
  };
  const Case cases[] = {
      {4, "--jobs 8", 0, true},   // three workers start; their unpackers cannot until two have stepped back
      {2, "--jobs 8", 0, true},   // one worker, each unpacker started after its tries
      {1, "--jobs 8", 1, false},  // not even one unpacker at a time: the entries stay as they were
      {1, "--jobs 1", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.processes) + " processes, " + c.jobs);
    CronBoard board;
    makeArchiveBoard(board, 10);
    const std::string before = board.listing();
    std::string out;
    std::string as = "prlimit --nproc=" + std::to_string(c.processes) + ":" + std::to_string(c.processes) + " " + limitedUser();
    EXPECT_EQ(board.run("--batch 1 " + std::string(c.jobs), out,
                        "PATH=" + board.root + "/bin:/usr/bin:/bin ASAN_OPTIONS=detect_leaks=0", as),
              c.status)
        << out;
    std::string listing = board.listing();
    if (c.taken) {
      EXPECT_EQ(count(listing, "Fresh words\r\n"), 10u) << listing;
      EXPECT_EQ(out.find("could not be started for want of"), std::string::npos) << out;
    } else {
      EXPECT_EQ(listing, before) << "every entry kept byte for byte";
      EXPECT_EQ(count(out, ": unpacker could not be started for want of memory, processes or descriptors, old entry kept\n"),
                10u)
          << out;
    }
    if (c.processes < 4) {
      EXPECT_EQ(count(out, "rezevori: an unpacker could not be started (Resource temporarily unavailable); the run goes "
                           "on with 1 unpacker at a time\n"),
                1u)
          << out;
    } else {
      EXPECT_EQ(count(out, "rezevori: an unpacker could not be started (Resource temporarily unavailable)"), 1u) << out;
    }
  }
}

TEST(BatchLimits, LittleMemoryMeansFewerUnpackersNeverAnAbort) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitized binary reserves more address space at its start than the limit allows";
#endif
  CronBoard board;
  makeArchiveBoard(board, 10);
  std::string out;
  int status = board.run("--batch 1 --jobs 8", out, "PATH=" + board.root + "/bin:/usr/bin:/bin", "ulimit -v 51200 &&");
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(count(board.listing(), "Fresh words\r\n"), 10u) << out;
}
