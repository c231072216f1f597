#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "tests/cron_board.h"
#include "tests/test_support.h"

// The removal cap holds through the pass: files that go while it runs are
// counted where the pass removes them, not only before it starts.

namespace fs = std::filesystem;

namespace {
// Area 1 with one archive first and `texts` text files after it; the fake
// unzip deletes the first `deleted` of them when it runs, as a sysop's
// clean-up or a failing disk would in the middle of the pass.
void makeDeletingBoard(CronBoard& board, int texts, int deleted) {
  board.make(0, 0);
  std::string listing = "FIRST.ZIP  1 01-01-90  The archive\r\n";
  std::string removals;
  for (int i = 0; i < texts; ++i) {
    std::string name = "FILE" + std::to_string(i) + ".TXT";
    listing += name + "  1 01-01-90  Text number " + std::to_string(i) + "\r\n";
    writeFile(board.root + "/FILES/" + name, "text");
    if (i < deleted) removals += " " + shq(board.root + "/FILES/" + name);
  }
  writeFile(board.root + "/FILES/FIRST.ZIP", "zip");
  writeFile(board.root + "/FILES/DOZIDOD.AVO", listing);
  fs::create_directories(board.root + "/bin");
  writeFile(board.root + "/bin/unzip", "#!/bin/sh\nrm -f" + removals + "\nexit 11\n");
  fs::permissions(board.root + "/bin/unzip", fs::perms::owner_all);
}
}  // namespace

TEST(RemovalCap, FilesDeletedDuringThePassNeverPassTheCap) {
  struct Case {
    int texts, deleted;
    const char* options;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {20, 15, "--remove-missing", 1,
       "not processed: 15 of 21 entries went missing during the pass; nothing was written; --max-remove 100% to "
       "remove them"},
      {20, 15, "--remove-missing --max-remove 10", 1, "not processed: 15 of 21 entries went missing"},
      {20, 15, "--remove-missing --dry-run", 1, "not processed: 15 of 21 entries went missing"},
      {20, 3, "--remove-missing", 0, "3 missing removed"},
      {20, 15, "--remove-missing --max-remove 100%", 0, "15 missing removed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options + std::string(" deleting ") + std::to_string(c.deleted));
    CronBoard board;
    makeDeletingBoard(board, c.texts, c.deleted);
    const std::string before = board.listing();
    std::string out;
    EXPECT_EQ(board.run("--batch 1 --quiet --jobs 1 " + std::string(c.options), out, "PATH=" + board.root + "/bin:/usr/bin:/bin"),
              c.status)
        << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    if (c.status == 0) continue;
    EXPECT_EQ(board.listing(), before);
    EXPECT_FALSE(fs::exists(board.root + "/FILES/QWFILES.BAK")) << "nothing is written on the board";
    EXPECT_FALSE(fs::exists(board.root + "/history")) << "nor in the history";
    EXPECT_EQ(out.find("missing, removed"), std::string::npos) << "no line claims a removal: " << out;
  }
}

TEST(BatchReport, PerFileLinesSurviveASpoolThatCannotBeWritten) {
  // 300 entries whose files are gone: their lines outgrow a file-size limit
  // that the new listing (all of them removed) stays under.
  CronBoard board;
  board.make(0, 0);
  std::string listing;
  for (int i = 0; i < 300; ++i) listing += "G" + std::to_string(i) + ".T  1 01-01-90  x\r\n";
  writeFile(board.root + "/FILES/DOZIDOD.AVO", listing);
  std::string file = board.root + "/out.txt";
  // Standard output is a pipe, which no file-size limit binds; writes past
  // the limit fail (EFBIG) instead of killing the program.
  std::string command = "cd " + shq(board.root) + " && (ulimit -f 4; trap '' XFSZ; exec env REZEVORI_DRIVES=" +
                        shq(board.drives) + " " + shq(rezevoriBinary()) +
                        " --batch 1 --quiet --remove-missing --max-remove 100% --keep 0) 2>&1 </dev/null | cat >" +
                        shq(file);
  int raw = std::system(command.c_str());
  std::string out = readFile(file);
  ASSERT_TRUE(WIFEXITED(raw)) << out;
  EXPECT_NE(out.find("area 1 Games: 300 entries"), std::string::npos) << out;
  EXPECT_NE(out.find("per-file lines cannot be spooled to a temporary file: File too large; they are kept in memory"),
            std::string::npos)
      << out;
  for (int i = 0; i < 300; ++i) {
    std::string line = "\n  G" + std::to_string(i) + ".T: missing, removed\n";
    EXPECT_NE(out.find(line), std::string::npos) << "every line, whole: " << line;
    if (out.find(line) == std::string::npos) break;
  }
}

TEST(BatchLimits, FewerWorkersWhenNoneMayStartNeverAnAbort) {
  if (geteuid() != 0 || shellOutput("command -v prlimit && command -v setpriv").empty())
    GTEST_SKIP() << "needs root, prlimit and setpriv to run as a user with a process limit";
  CronBoard board;
  board.make(4, 4);
  // A user of its own: the process limit counts every process of the user,
  // and other tests run theirs as nobody at the same time.
  ASSERT_EQ(std::system(("chown -R 64918:64918 " + shq(board.root)).c_str()), 0);
  // One process for the user: not one thread more may start.
  std::string as = "prlimit --nproc=1:1 setpriv --reuid=64918 --regid=64918 --clear-groups";
  std::string out;
  // The leak checker needs a thread of its own at the exit; the limit is for
  // the program, not for it.
  EXPECT_EQ(board.run("--batch 1 --jobs 8", out, "ASAN_OPTIONS=detect_leaks=0", as), 0) << out;
  EXPECT_NE(out.find("rezevori: 0 of 8 unpacker workers could be started (Resource temporarily unavailable); the run "
                     "goes on with its own thread\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("area 1 Games: 4 entries"), std::string::npos) << out;
}
