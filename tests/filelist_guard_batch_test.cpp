/*
 * Runs the real program as a child process on a small board laid out in a scratch folder, then
 * checks its exit status, its printed text and the files left on disk. The board's constructor
 * writes areas, listings and configuration, and run() starts the program there through the shell.
 * The test builds a fresh board for each case and spoils it before the run, so no case sees
 * another's files.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "tests/test_support.h"

// A batch run as cron starts it: an area that ends before its pass opens
// fails the run, an area the configuration refuses does not.

namespace fs = std::filesystem;

namespace {
struct BatchBoard {
  ScratchDir dir;
  std::string listing, backup;
  BatchBoard() {
    fs::create_directories(dir.path + "/FILES");
    fs::create_directories(dir.path + "/CD");
    fs::create_directories(dir.path + "/DISPLAY");
    listing = dir.path + "/FILES/dozidod.avo";
    backup = dir.path + "/FILES/qwfiles.bak";
    writeFile(dir.path + "/FILES/GAME.ZIP", "x");
    writeFile(listing, "GAME.ZIP  1 2 3 A game\r\n");
    writeFile(dir.path + "/CD/DISC.ZIP", "x");
    writeFile(dir.path + "/DISPLAY/dozi001.avo", "DISC.ZIP  1 2 3 On the disc\r\n");
    // Areas are numbered from 1 in the order written: "1,3" picks the two CD areas, "2" the one
    // whose listing is in FILES.
    writeFile(dir.path + "/AREAS.DAT", areaRecord("Disc", "C:\\CD\\", 1) + areaRecord("Games", "C:\\FILES\\") +
                                           areaRecord("Disc Too", "C:\\CD\\", 1));
    // CD-ROM areas are not processed.
    writeFile(dir.path + "/BOARD.CFG", "C:\\AREAS.DAT\r\nC:\\DISPLAY\\\r\nN\r\n");
  }
  int run(const std::string& areas, std::string& output) {
    std::string out = dir.path + "/out.txt";
    std::string command = "cd " + shq(dir.path) + " && REZEVORI_DRIVES=C=" + shq(dir.path) + " " +
                          shq(rezevoriBinary()) + " --batch " + areas + " BOARD.CFG >" + shq(out) + " 2>&1 </dev/null";
    int raw = std::system(command.c_str());
    output = readFile(out);
    // A run ended by a signal, or a shell that could not be started, gives -1, which matches no
    // expected status.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
};
}  // namespace

TEST(BatchStatus, AnAreaThatEndsBeforeItsPassOpensFailsTheRun) {
  // A listing line naming the listing itself is dropped: the area changes.
  const std::string changing = "GAME.ZIP  1 2 3 A game\r\nDOZIDOD.AVO\r\n";
  struct Case {
    const char* areas;
    bool undeletableBackup;
    bool changes;
    int status;
    const char* said;
  } cases[] = {
      {"1", false, false, 0, "area 1 Disc: not processed: File Area #1 is A Cd-Rom Area!"},
      {"1,3", false, false, 0, "area 3 Disc Too: not processed"},
      {"2", false, false, 0, "area 2 Games: 1 entry"},
      {"2", true, true, 1, "area 2 Games: not processed: old backup C:\\FILES\\qwfiles.bak cannot be deleted"},
      {"1-3", true, true, 1, "area 2 Games: not processed: old backup"},
      {"1-3", false, false, 0, "area 2 Games: 1 entry"},
      // Nothing to write, so the backup is never reached.
      {"2", true, false, 0, "area 2 Games: 1 entry: 1 not read\n  unchanged, nothing written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.areas) + (c.undeletableBackup ? ", the old backup a folder with a file in it" : "") +
                 (c.changes ? ", a line to drop" : ""));
    BatchBoard board;
    if (c.changes) writeFile(board.listing, changing);
    if (c.undeletableBackup) {
      // A folder with a file in it can be removed by neither unlink() nor rmdir(), so deleting the
      // old backup must fail.
      fs::create_directory(board.backup);
      writeFile(board.backup + "/KEEP", "x");
    }
    std::string output;
    EXPECT_EQ(board.run(c.areas, output), c.status) << output;
    EXPECT_NE(output.find(c.said), std::string::npos) << output;
    EXPECT_EQ(readFile(board.dir.path + "/DISPLAY/dozi001.avo"), "DISC.ZIP  1 2 3 On the disc\r\n");
    // Where a line was to be dropped, the DOZIDOD.AVO line must still be there.
    EXPECT_EQ(readFile(board.listing), c.changes ? changing : "GAME.ZIP  1 2 3 A game\r\n")
        << "kept unchanged, or never touched";
    if (c.undeletableBackup) {
      EXPECT_TRUE(fs::is_directory(board.backup));
    }
  }
}
