#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "platform/signals.h"
#include "tests/filelist_board.h"

// The listing is replaced in one step: killed at any moment, a pass leaves
// the listing whole; lines the board appends meanwhile are kept; a listing
// rewritten meanwhile is not replaced; owner and mode stay.

namespace {
// The low byte is the ASCII letter. With y the missing entries go without further prompts; with n
// the pass asks about them one by one.
constexpr KeyCode LowerN = 0x316E, LowerY = 0x1579;

std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  // The lock beside the listing stays, as it must.
  for (auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename() != ".rezevori.lock") names.insert(e.path().filename().string());
  return names;
}

// A program first on PATH, a shell script with this body.
struct FakeProgram {
  std::string oldPath;
  FakeProgram(const std::string& dir, const std::string& name, const std::string& body) {
    std::string bin = dir + "/fakebin";
    std::filesystem::create_directories(bin);
    writeFile(bin + "/" + name, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(bin + "/" + name, std::filesystem::perms::owner_all);
    // Copied before setenv, which may invalidate the pointer from getenv; a null pointer must not
    // reach std::string.
    oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  }
  ~FakeProgram() { setenv("PATH", oldPath.c_str(), 1); }
};
}  // namespace

TEST(ListingReplacement, KilledAnywhereThenRunAgainLosesNothing) {
  std::string entries;
  // The line starting with \x02 continues the entry above it and must go with it, so only the top
  // and bottom lines remain in removed.
  for (int i = 0; i < 20000; ++i) entries += "M" + std::to_string(i) + ".ZIP  1 2 3\r\n\x02" "m\r\n";
  const std::string old = " top\r\n" + entries + " bottom\r\n";
  const std::string removed = " top\r\n bottom\r\n";
  for (int delayMs : {0, 2, 10, 40, 150}) {
    SCOPED_TRACE(delayMs);
    Board board;
    writeFile(board.listing(), old);
    writeFile(board.backup(), "an older backup\r\n");
    // Pending output is flushed first, or the child would inherit a copy and could print it again.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      scriptKeys({LowerY});
      runPass();
      // _exit skips the exit handlers inherited from the test program.
      _exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    // A child that has already finished stays a zombie until waitpid, so its id cannot have been
    // reused and the kill is harmless.
    kill(pid, SIGKILL);
    int raw = 0;
    waitpid(pid, &raw, 0);

    std::string now = readFile(board.listing());
    EXPECT_TRUE(now == old || now == removed) << "the listing is whole, old or new";
    // The second run goes all the way and still has every line to work on.
    freshProgram();
    setArea("Games", "C:\\FILES\\");
    scriptKeys({LowerY});
    EXPECT_EQ(runPass(), -1);
    EXPECT_EQ(readFile(board.listing()), removed);
    // The older backup must give way to what the second run found: old if the kill came before the
    // replacement, removed if it came after.
    EXPECT_EQ(readFile(board.backup()), now);
    EXPECT_EQ(namesIn(board.files), (std::set<std::string>{"dozidod.avo", "qwfiles.bak"}));
  }
}

TEST(ListingReplacement, LinesTheBoardAppendsDuringThePassAreKept) {
  Board board;
  board.file("GAME.ZIP");
  const std::string old = "GAME.ZIP  1 2 3 old\r\nGONE.ZIP  1 2 3\r\n";
  const std::string upload = "NEW.ZIP     1,234  12-22-26  Uploaded while the pass ran\r\n\x02Uploaded By: ME\r\n";
  writeFile(board.listing(), old);
  // The unpacker runs while the pass is in the middle: the board adds an upload.
  FakeProgram unzip(board.dir.path, "unzip", "printf '" + std::string("NEW.ZIP     1,234  12-22-26  Uploaded while the pass ran\\r\\n\\002Uploaded By: ME\\r\\n") +
                                                 "' >> " + board.listing());
  scriptKeys({LowerY});
  EXPECT_EQ(runPass(), -1);
  EXPECT_EQ(readFile(board.listing()), "GAME.ZIP  1 2 3 old\r\n" + upload);
  // The backup is the listing as the board left it just before the new one.
  EXPECT_EQ(readFile(board.backup()), old + upload);
  EXPECT_EQ(messageRow(22), "No More Files Found In File Area #7");
  EXPECT_FALSE(screenRun.runFailed);
}

TEST(ListingReplacement, ListingRewrittenDuringThePassIsNotReplaced) {
  Board board;
  board.file("GAME.ZIP");
  writeFile(board.listing(), "GAME.ZIP  1 2 3 old\r\nGONE.ZIP  1 2 3\r\n");
  writeFile(board.files + "dozidod.avo.kept", "kept by an earlier pass\r\n");
  FakeProgram unzip(board.dir.path, "unzip", "printf 'REWRITTEN\\r\\n' > " + board.listing());
  scriptKeys({LowerY});
  EXPECT_EQ(runPass(), -1);
  EXPECT_EQ(readFile(board.listing()), "REWRITTEN\r\n");
  EXPECT_EQ(readFile(board.files + "dozidod.avo.kept"), "kept by an earlier pass\r\n");
  EXPECT_EQ(readFile(board.files + "dozidod.avo.kept2"), "GAME.ZIP  1 2 3 old\r\n");
  EXPECT_EQ(messageRow(22), "Listing Changed During The Pass, New Listing Kept As:");
  EXPECT_EQ(messageRow(23), "C:\\FILES\\dozidod.avo.kept2");
  EXPECT_TRUE(screenRun.runFailed);
}

TEST(ListingReplacement, LeftoversOfAKilledRunAndOwnerAndMode) {
  Board board;
  const std::string old = " header\r\nGONE.ZIP  1 2 3\r\n";
  writeFile(board.listing(), old);
  const std::string killedRun = "dozidod.avo." + std::to_string(deadPid()) + ".tmp";
  writeFile(board.files + killedRun, "half a listing from a killed run");
  // Differs from the 0644 that a plain create gives under the common umask 022, so a mode that is
  // not carried over shows.
  ASSERT_EQ(chmod(board.listing().c_str(), 0640), 0);
  // Giving a file to another user normally takes root, so ownership is checked only then.
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(board.listing().c_str(), 65534, 65534), 0);
  }
  scriptKeys({LowerY});
  EXPECT_EQ(runPass(), -1);
  EXPECT_EQ(readFile(board.listing()), " header\r\n");
  EXPECT_EQ(readFile(board.backup()), old);
  EXPECT_EQ(namesIn(board.files), (std::set<std::string>{"dozidod.avo", "qwfiles.bak"}));
  struct stat st {};
  ASSERT_EQ(stat(board.listing().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
}

TEST(ListingReplacement, FailedWriteEndsTheProgramWithStatusOne) {
  // F10 in the prompt, with a disk that fills up while the rest is copied.
  Board board;
  std::string comments;
  for (int i = 0; comments.size() < 200000; ++i) comments += " comment " + std::to_string(i) + "\r\n";
  const std::string old = "MISS.ZIP  1 2 3\r\n" + comments;
  writeFile(board.listing(), old);
  writeFile(board.dir.path + "/AREAS.DAT", areaRecord("Games", "C:\\FILES\\"));
  writeFile(board.dir.path + "/TEST.CFG", "C:\\AREAS.DAT\r\nC:\\DISPLAY\\\r\nY\r\n");
  int result = inChild([&] {
    // Writing past 16384 bytes fails, and the comments take at least 200000. The limit is set in a
    // child so that it does not reach the other tests.
    struct rlimit limit {16384, 16384};
    // 90 keeps a failed setup apart from the expected status 1.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 90;
    // Ignored, the signal no longer kills the process and the write returns an error that the
    // program can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    freshProgram();
    scriptText("1");
    scriptKeys({Key::Enter, LowerN, Key::F10});
    return runWith({board.dir.path + "/TEST.CFG"});
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(readFile(board.listing()), old);
}

TEST(ListingReplacement, ListingKeptAsALinkIsReplacedAtItsTarget) {
  Board board;
  const std::string old = " header\r\nGONE.ZIP  1 2 3\r\n";
  writeFile(board.dir.path + "/real.avo", old);
  std::filesystem::create_symlink(board.dir.path + "/real.avo", board.listing());
  scriptKeys({LowerY});
  EXPECT_EQ(runPass(), -1);
  EXPECT_TRUE(std::filesystem::is_symlink(board.listing())) << "the link stays";
  EXPECT_EQ(readFile(board.dir.path + "/real.avo"), " header\r\n");
  EXPECT_FALSE(std::filesystem::is_symlink(board.backup()));
  EXPECT_EQ(readFile(board.backup()), old);
  // A second pass leaves the backup the first pass wrote, not the live file.
  writeFile(board.dir.path + "/real.avo", " second\r\n");
  EXPECT_EQ(runPass(), -1);
  EXPECT_EQ(readFile(board.backup()), " second\r\n");
  EXPECT_EQ(readFile(board.listing()), " second\r\n");
  EXPECT_FALSE(screenRun.runFailed);
}
