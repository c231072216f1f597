/*
 * Runs the program in a terminal session, answers its screens with keys, and then compares the
 * listing and its backup on disk byte for byte. A TmuxBoard lays out the directories and
 * configuration, a test adds files and usually a listing, and a TmuxSession starts the program on
 * them. The disk has to be ready before the session starts. Keys are sent once the screen they
 * answer has appeared, and files are compared after a prompt, pause or exit has shown that the
 * pass got that far.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/test_support.h"

namespace fs = std::filesystem;

// The real binary in tmux at 80x25 on a board in a scratch directory: missing
// files and comment lines, F10 in the missing-file prompt, a missing listing,
// and a stop signal in the middle of a long pass.

namespace {

struct TmuxBoard {
  ScratchDir dir;
  std::string files;
  TmuxBoard() {
    files = dir.path + "/FILES/";
    fs::create_directories(files);
    fs::create_directories(dir.path + "/QW/DISPLAY");
    writeFile(dir.path + "/QW/QWFAREA.DAT", areaRecord("Missing Files", "C:\\FILES\\"));
    writeFile(dir.path + "/REZEVORI.CFG", "C:\\QW\\QWFAREA.DAT\r\nC:\\QW\\DISPLAY\\\r\nY\r\n");
  }
  std::vector<std::string> env() const { return {"REZEVORI_DRIVES=C=" + dir.path}; }
};

// Waits for the text instead of looking once, because the program draws its screens at its own
// pace. A false result means that the limit of 10000 ran out, and callers then print the screen.
bool shows(TmuxSession& tmux, const std::string& text) { return tmux.waitForText(text, 10000); }
}  // namespace

TEST(EndToEndPass, MissingFilesCommentsAndF10InThePrompt) {
  TmuxBoard board;
  writeFile(board.files + "README.TXT", "read me");
  // LATER.ZIP is missing from the disk too, so it would raise a prompt if the pass reached it.
  // Keeping this part separate lets the test demand that F10 leaves everything behind STOP.ZIP
  // untouched.
  const std::string rest = "LATER.ZIP     1,000  01-01-94  Never reached\r\n"
                           "\x02Uploaded By: SYSOP\r\n"
                           " a comment after it\r\n";
  // README.TXT is the one entry with a file on disk. Lines that begin with 0x02 belong to the
  // entry above them, so GONE.ZIP has to take its upload line along when it goes, while the
  // comment line after it belongs to no entry and must stay.
  const std::string old = std::string(" ===== Missing Files =====\r\n"
                                      "\r\n"
                                      "README.TXT    0,007  01-01-94  A text file that is there\r\n"
                                      "GONE.ZIP      1,000  01-01-94  Removed with Esc\r\n"
                                      "\x02Uploaded By: NOBODY\r\n"
                                      " ----- a comment between -----\r\n"
                                      "kept.zip      2,000  01-01-94  Kept with F2\r\n"
                                      "\x02 5 times downloaded\r\n"
                                      "STOP.ZIP      3,000  01-01-94  F10 here\r\n") +
                          rest;
  writeFile(board.files + "dozidod.avo", old);

  TmuxSession tmux(rezevoriBinary(), board.dir.path, board.env());
  ASSERT_TRUE(shows(tmux, "Help On Keys")) << tmux.screen();
  tmux.type("1");
  tmux.keys({"Enter"});
  ASSERT_TRUE(shows(tmux, "Automatically Remove Files NOT in Download Directory? [Y/n]")) << tmux.screen();
  // The question is about GONE.ZIP: README.TXT's line has left row 16.
  EXPECT_EQ(tmux.screen().find("README.TXT"), std::string::npos) << tmux.screen();
  // The line break and the frame character pin the name to the first column inside the frame, so a
  // mention of GONE.ZIP elsewhere on the screen does not satisfy the check.
  EXPECT_NE(tmux.screen().find("\n\u2551GONE.ZIP    "), std::string::npos) << tmux.screen();
  tmux.keys({"F2", "Space"});  // no answers: the question stays
  // Refusing automatic removal leads to one prompt for each missing file.
  tmux.type("n");
  ASSERT_TRUE(shows(tmux, "GONE.ZIP NOT Found In Download Directory")) << tmux.screen();
  EXPECT_NE(tmux.screen().find("Press <ESC> to Remove, <F2> to Save, <F10> to Exit, <F3> auto remove"),
            std::string::npos);
  tmux.keys({"Escape"});
  // The prompt shows the name in upper case although the listing has kept.zip. The comparison at
  // the end demands the lower-case line back, so upper-casing must not reach a line that is saved.
  ASSERT_TRUE(shows(tmux, "KEPT.ZIP NOT Found In Download Directory")) << tmux.screen();
  EXPECT_NE(tmux.screen().find("\n\u2551KEPT.ZIP    "), std::string::npos) << tmux.screen();
  // Keys the prompt does not name ring and leave it standing.
  tmux.keys({"Enter", "Space"});
  tmux.type("nx");
  // A wait for text would be useless here: the prompt is already on the screen, so it would
  // succeed before the keys had been handled. The pause gives a wrong reaction time to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NE(tmux.screen().find("KEPT.ZIP NOT Found In Download Directory"), std::string::npos) << tmux.screen();
  tmux.keys({"F2"});
  ASSERT_TRUE(shows(tmux, "STOP.ZIP NOT Found In Download Directory")) << tmux.screen();
  tmux.keys({"F10"});
  ASSERT_TRUE(tmux.waitForExit(10000)) << tmux.screen();
  EXPECT_EQ(tmux.exitStatus(), 0);

  // Only GONE.ZIP and its upload line are gone. KEPT.ZIP was saved with F2, and STOP.ZIP stays
  // because F10 leaves the entry in question in the listing.
  EXPECT_EQ(readFile(board.files + "dozidod.avo"),
            " ===== Missing Files =====\r\n"
            "\r\n"
            "README.TXT    0,007  01-01-94  A text file that is there\r\n"
            " ----- a comment between -----\r\n"
            "kept.zip      2,000  01-01-94  Kept with F2\r\n"
            "\x02 5 times downloaded\r\n"
            "STOP.ZIP      3,000  01-01-94  F10 here\r\n" +
                rest);
  EXPECT_EQ(readFile(board.files + "qwfiles.bak"), old);
}

TEST(EndToEndPass, AutomaticRemovalThenTheNextArea) {
  TmuxBoard board;
  // The literal is split after \x02 because a hex escape takes in every hex digit that follows,
  // and the letter a is one. None of the three archives exists on disk, so each entry counts as
  // missing.
  const std::string old = " header\r\nA.ZIP 1\r\n\x02" "a\r\nB.ZIP 2\r\nC.ZIP 3\r\n";
  writeFile(board.files + "DOZIDOD.AVO", old);
  TmuxSession tmux(rezevoriBinary(), board.dir.path, board.env());
  ASSERT_TRUE(shows(tmux, "Help On Keys")) << tmux.screen();
  tmux.type("1");
  tmux.keys({"Enter"});
  ASSERT_TRUE(shows(tmux, "Automatically Remove Files")) << tmux.screen();
  tmux.type("n");
  ASSERT_TRUE(shows(tmux, "A.ZIP NOT Found")) << tmux.screen();
  tmux.keys({"F2"});
  ASSERT_TRUE(shows(tmux, "B.ZIP NOT Found")) << tmux.screen();
  tmux.keys({"F3"});  // B.ZIP goes, and C.ZIP without a prompt
  ASSERT_TRUE(shows(tmux, "No More Files Found In File Area #1 * Press A Key *")) << tmux.screen();
  // A.ZIP was saved with F2 before automatic removal began, so it survives this pass together with
  // its continuation line.
  EXPECT_EQ(readFile(board.files + "DOZIDOD.AVO"), " header\r\nA.ZIP 1\r\n\x02" "a\r\n");
  EXPECT_EQ(readFile(board.files + "qwfiles.bak"), old);

  // Automatic removal lasts for the run: the second pass asks nothing and
  // drops A.ZIP as well.
  tmux.keys({"Enter"});
  ASSERT_TRUE(shows(tmux, "Help On Keys")) << tmux.screen();
  tmux.type("1");
  tmux.keys({"Enter"});
  ASSERT_TRUE(shows(tmux, "No More Files Found In File Area #1 * Press A Key *")) << tmux.screen();
  // Esc at the pause ends the program when the terminal reports no mouse;
  // with a mouse it only ends the pause, and Esc on the area screen ends it.
  tmux.keys({"Escape"});
  // The short wait finds out which of the two cases applies. The second Escape is sent only if the
  // program is still running.
  if (!tmux.waitForExit(2000)) tmux.keys({"Escape"});
  ASSERT_TRUE(tmux.waitForExit(10000)) << tmux.screen();
  EXPECT_EQ(tmux.exitStatus(), 0);
  EXPECT_EQ(readFile(board.files + "DOZIDOD.AVO"), " header\r\n");
  // The second pass replaced the backup: it now holds what the first pass left, and the
  // three-entry listing is no longer on disk.
  EXPECT_EQ(readFile(board.files + "qwfiles.bak"), " header\r\nA.ZIP 1\r\n\x02" "a\r\n");
}

TEST(EndToEndPass, MissingListingStaysReadable) {
  TmuxBoard board;
  // No listing was written and --add-new is not given, so choosing the area ends the program with
  // status 1. The message has to be still readable after the exit, and it names the DOS path, not
  // the mapped one.
  TmuxSession tmux(rezevoriBinary(), board.dir.path, board.env());
  ASSERT_TRUE(shows(tmux, "Help On Keys")) << tmux.screen();
  tmux.type("1");
  tmux.keys({"Enter"});
  ASSERT_TRUE(tmux.waitForExit(10000)) << tmux.screen();
  EXPECT_EQ(tmux.exitStatus(), 1);
  EXPECT_NE(tmux.screen().find("Error Opening: C:\\FILES\\dozidod.avo"), std::string::npos) << tmux.screen();
}

TEST(EndToEndPass, StopSignalKeepsTheListingWhole) {
  TmuxBoard board;
  const std::string bin = board.dir.path + "/bin", started = board.dir.path + "/started";
  // The signal comes while the unpacker of the entry after the missing ones runs.
  const std::string stall = stallingArchive(board.files, bin, started);
  if (stall.empty()) GTEST_SKIP() << "arj is not installed";
  // The entries on both sides of the stalling one are missing from the disk. Those before it are
  // removed by the time the signal comes; those after it have not been reached and must survive.
  const std::string before = missingEntries(0, 2000), after = missingEntries(2000, 4000);
  const std::string rest = stall + after + " bottom\r\n";
  const std::string old = " top\r\n" + before + rest;
  writeFile(board.files + "dozidod.avo", old);
  const std::string pidFile = board.dir.path + "/pid";
  std::vector<std::string> env = board.env();
  // With bin in front, a program there is found ahead of an installed one of the same name.
  env.push_back("PATH=" + bin + ":" + std::getenv("PATH"));
  // The shell writes its own process number and exec then turns that same process into the
  // program, so the number in the file is the program's. Without exec the signal would hit the
  // shell instead.
  TmuxSession tmux("echo $$ > " + pidFile + "; exec " + rezevoriBinary(), board.dir.path, env);
  ASSERT_TRUE(shows(tmux, "Help On Keys")) << tmux.screen();
  tmux.type("1");
  tmux.keys({"Enter"});
  ASSERT_TRUE(shows(tmux, "Automatically Remove Files")) << tmux.screen();
  tmux.type("y");
  // The pass has reached the stalling entry once this file exists, which ties the signal to a
  // known point instead of a guessed delay.
  ASSERT_TRUE(waitForFile(started, 30000)) << tmux.screen();
  std::string pid = readFile(pidFile);
  // An empty number would leave the kill command without a target.
  ASSERT_FALSE(pid.empty());
  ASSERT_EQ(std::system(("kill -TERM " + pid).c_str()), 0);
  ASSERT_TRUE(tmux.waitForExit(30000)) << tmux.screen();
  EXPECT_EQ(tmux.exitStatus(), 1);
  // One line after the end says what happened to the listing.
  std::string screen = tmux.screen();
  // The message is longer than the 80 columns and breaks across rows, so the row ends are taken
  // out before searching for it in one piece.
  screen.erase(std::remove(screen.begin(), screen.end(), '\n'), screen.end());
  EXPECT_NE(screen.find("rezevori: stopped by SIGTERM; area 1's listing C:\\FILES\\dozidod.avo was completed "
                        "from the backup."),
            std::string::npos)
      << screen;

  EXPECT_EQ(readFile(board.files + "qwfiles.bak"), old);
  // The entries removed before the signal are gone; the rest is as it was.
  EXPECT_EQ(readFile(board.files + "dozidod.avo"), " top\r\n" + rest);
}

// SIGKILL cannot be caught, so the program gets no chance to tidy up. Whatever is on disk at that
// moment is what the next start has to work with.
TEST(EndToEndPass, KilledAtThePromptAndStartedAgainKeepsEveryLine) {
  TmuxBoard board;
  writeFile(board.files + "README.TXT", "read me");
  std::string old = " ===== Files =====\r\n";
  for (int i = 0; i < 2000; ++i) old += "GONE" + std::to_string(i) + ".ZIP  1,000  01-01-94  Gone\r\n\x02Uploaded By: X\r\n";
  old += "README.TXT    0,007  01-01-94  Still there\r\n";
  writeFile(board.files + "dozidod.avo", old);
  const std::string pidFile = board.dir.path + "/pid";
  {
    // The block ends this session before the second one is started on the same board.
    TmuxSession tmux("echo $$ > " + pidFile + "; exec " + rezevoriBinary(), board.dir.path, board.env());
    ASSERT_TRUE(shows(tmux, "Help On Keys")) << tmux.screen();
    tmux.type("1");
    tmux.keys({"Enter"});
    ASSERT_TRUE(shows(tmux, "Automatically Remove Files")) << tmux.screen();
    tmux.type("n");
    ASSERT_TRUE(shows(tmux, "GONE0.ZIP NOT Found In Download Directory")) << tmux.screen();
    tmux.keys({"Escape"});
    // The prompt for GONE1.ZIP proves that the Escape for GONE0.ZIP was handled, so one removal
    // has been decided when the kill comes.
    ASSERT_TRUE(shows(tmux, "GONE1.ZIP NOT Found In Download Directory")) << tmux.screen();
    ASSERT_EQ(std::system(("kill -KILL " + readFile(pidFile)).c_str()), 0);
    ASSERT_TRUE(tmux.waitForExit(10000)) << tmux.screen();
  }
  // GONE0.ZIP is still listed: a removal does not show in dozidod.avo while the pass is at a
  // prompt.
  EXPECT_EQ(readFile(board.files + "dozidod.avo"), old) << "killed, the listing is the old one, whole";

  // Started again: every entry is still there to be dealt with.
  TmuxSession tmux(rezevoriBinary(), board.dir.path, board.env());
  ASSERT_TRUE(shows(tmux, "Help On Keys")) << tmux.screen();
  tmux.type("1");
  tmux.keys({"Enter"});
  ASSERT_TRUE(shows(tmux, "Automatically Remove Files")) << tmux.screen();
  tmux.type("n");
  ASSERT_TRUE(shows(tmux, "GONE0.ZIP NOT Found In Download Directory")) << tmux.screen();
  tmux.keys({"F10"});
  ASSERT_TRUE(tmux.waitForExit(10000)) << tmux.screen();
  EXPECT_EQ(tmux.exitStatus(), 0);
  // F10 at the first prompt removes nothing, so listing and backup both equal the old text, and no
  // temporary file may be left beside them.
  EXPECT_EQ(readFile(board.files + "dozidod.avo"), old);
  EXPECT_EQ(readFile(board.files + "qwfiles.bak"), old);
  EXPECT_FALSE(fs::exists(board.files + "dozidod.avo.tmp"));
}

TEST(EndToEndPass, NewUploadsOfferedAfterTheLastEntry) {
  TmuxBoard board;
  writeFile(board.files + "LISTED.TXT", "x");
  writeFile(board.files + "ADDME.TXT", "add me");
  writeFile(board.files + "LEAVEME.TXT", "leave me");
  writeFile(board.files + "STOPHERE.TXT", "f10 here");
  // The single listed file exists on disk, so no question about missing files comes first. The
  // other three are unlisted and are offered in the order ADDME, LEAVEME, STOPHERE.
  const std::string old = "LISTED.TXT    0,001  01-01-94  Listed\r\n";
  writeFile(board.files + "dozidod.avo", old);
  TmuxSession tmux(rezevoriBinary() + " --add-new", board.dir.path, board.env());
  ASSERT_TRUE(shows(tmux, "Help On Keys")) << tmux.screen();
  tmux.type("1");
  tmux.keys({"Enter"});
  ASSERT_TRUE(shows(tmux, "ADDME.TXT Is New: <F2> Adds It To The Listing, <ESC> Leaves It Out")) << tmux.screen();
  // The text typed at the prompt becomes the description of the entry that F2 adds.
  tmux.type("Fresh upload");
  tmux.keys({"F2"});
  ASSERT_TRUE(shows(tmux, "LEAVEME.TXT Is New")) << tmux.screen();
  tmux.keys({"Escape"});
  ASSERT_TRUE(shows(tmux, "STOPHERE.TXT Is New")) << tmux.screen();
  // F10 leaves out the file on offer and ends the program, but ADDME.TXT, accepted earlier, must
  // still reach the listing.
  tmux.keys({"F10"});
  ASSERT_TRUE(tmux.waitForExit(10000)) << tmux.screen();
  EXPECT_EQ(tmux.exitStatus(), 0);
  std::string now = readFile(board.files + "dozidod.avo");
  // New entries go behind the old text, which has to remain an unchanged prefix.
  EXPECT_EQ(now.substr(0, old.size()), old);
  std::string added = now.substr(old.size());
  // The name is padded to 12 columns: 9 characters and 3 spaces. Size and date are not compared.
  EXPECT_EQ(added.substr(0, 12), "ADDME.TXT   ") << now;
  EXPECT_NE(added.find("  Fresh upload\r\n"), std::string::npos) << now;
  EXPECT_EQ(added.find("LEAVEME"), std::string::npos) << now;
  EXPECT_EQ(added.find("STOPHERE"), std::string::npos) << now;
}

// --add-new on an area that has no listing yet: the files F2 adds become its
// first listing, with no backup beside it.
TEST(EndToEndPass, AnAreaWithoutAListingGetsItsFirstOne) {
  TmuxBoard board;
  writeFile(board.files + "NEWUP.TXT", "new upload");
  // The same board without the option ends with status 1 and an error; with it, the missing
  // listing is no failure.
  TmuxSession tmux(rezevoriBinary() + " --add-new", board.dir.path, board.env());
  ASSERT_TRUE(shows(tmux, "Help On Keys")) << tmux.screen();
  tmux.type("1");
  tmux.keys({"Enter"});
  ASSERT_TRUE(shows(tmux, "NEWUP.TXT Is New: <F2> Adds It To The Listing, <ESC> Leaves It Out")) << tmux.screen();
  tmux.type("The first upload");
  tmux.keys({"F2"});
  ASSERT_TRUE(shows(tmux, "No More Files Found In File Area #1, 1 New File Added")) << tmux.screen();
  tmux.keys({"Enter"});
  ASSERT_TRUE(shows(tmux, "Help On Keys")) << tmux.screen();
  tmux.keys({"Escape"});
  ASSERT_TRUE(tmux.waitForExit(10000)) << tmux.screen();
  EXPECT_EQ(tmux.exitStatus(), 0);
  std::string made = readFile(board.files + "dozidod.avo");
  EXPECT_EQ(made.substr(0, 12), "NEWUP.TXT   ") << made;
  EXPECT_NE(made.find("  The first upload\r\n"), std::string::npos) << made;
  EXPECT_FALSE(fs::exists(board.files + "qwfiles.bak"));
}
