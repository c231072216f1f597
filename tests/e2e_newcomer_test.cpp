/*
 * Runs the built program in two ways: in a tmux pane, where the screen, the pane's title, the
 * terminal modes and the exit status are checked, and through shellOutput, where output and status
 * come back as one string. Area names and paths are written as raw bytes of the DOS character set,
 * and the tests compare what becomes of them on each kind of output. Every board lives in its own
 * ScratchDir, and since makeBoard writes relative paths into the configuration, the program has to
 * be started in that directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "tests/test_support.h"

// The real binary as a sysop meets it the first time: a window too small, a
// terminal that cannot show full screens, a locale without UTF-8, the short
// options, a display path without its backslash, and board files whose bytes
// look like terminal controls.

namespace {
// Rows count from 1. Trailing blanks are dropped so that a whole row can be compared with
// EXPECT_EQ, while leading blanks stay and keep the columns in place.
std::string screenRow(const std::string& screen, int row) {
  std::istringstream in(screen);
  std::string line;
  for (int r = 1; r <= row && std::getline(in, line); ++r) {
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// areaBytes is one or more records joined together, area 1 first. The N refuses CD-ROM areas, so a
// test that needs one writes its own configuration.
void makeBoard(const std::string& dir, const std::string& areaBytes) {
  writeFile(dir + "/QWFAREA.DAT", areaBytes);
  writeFile(dir + "/REZEVORI.CFG", "QWFAREA.DAT\r\nDISPLAY\\\r\nN\r\n");
}

// A program sets the title with ESC ]2;, so the title tells whether such bytes reached the
// terminal unchanged. The answer ends in a line feed, which is why callers compare with "PWNED\n".
std::string paneTitle(const TmuxSession& tmux) {
  return shellOutput("tmux -L " + tmux.socket + " display-message -p -t main '#{pane_title}'");
}
}  // namespace

TEST(EndToEndNewcomer, SmallWindowNoticeCanBeLeft) {
  for (const char* key : {"Escape", "F10", "C-c", "q"}) {
    SCOPED_TRACE(key);
    ScratchDir dir;
    makeBoard(dir.path, areaRecord("Only Area", "C:\\FILES\\"));
    // One row short of the 25 needed, so the notice appears instead of the area screen.
    TmuxSession tmux(rezevoriBinary(), dir.path, {}, 80, 24);
    ASSERT_TRUE(tmux.waitForText("Esc or F10 ends the program")) << tmux.screen();
    std::string shown = tmux.screen();
    EXPECT_EQ(screenRow(shown, 1), "Please make the window at least 80 columns by 25 rows.") << shown;
    EXPECT_EQ(screenRow(shown, 2), "Esc or F10 ends the program") << shown;
    tmux.keys({key});
    ASSERT_TRUE(tmux.waitForExit()) << tmux.screen();
    EXPECT_EQ(tmux.exitStatus(), 0);
  }
}

TEST(EndToEndNewcomer, SmallWindowKeysKeepTheirMeaningOnceLargeEnough) {
  ScratchDir dir;
  makeBoard(dir.path, areaRecord("Only Area", "C:\\FILES\\"));
  TmuxSession tmux(rezevoriBinary(), dir.path, {}, 80, 24);
  ASSERT_TRUE(tmux.waitForText("Esc or F10 ends the program")) << tmux.screen();
  tmux.resize(80, 25);
  // The range of area numbers belongs to the area screen, so the notice is gone before q and
  // Ctrl+C are sent.
  ASSERT_TRUE(tmux.waitForText("1-001")) << tmux.screen();
  tmux.type("q");
  tmux.keys({"C-c"});
  EXPECT_FALSE(tmux.waitForExit(400)) << "on the area screen q and Ctrl+C end nothing";
  tmux.keys({"Escape"});
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(tmux.exitStatus(), 0);
}

TEST(EndToEndNewcomer, TerminalsWithoutFullScreensAreRefusedUntouched) {
  const std::string message =
      " cannot show full screens; use an xterm-compatible terminal of at least 80x25, or --batch\n";
  // The environment text goes unquoted into an env command, which lets "-u TERM" act as an option
  // that removes the variable tmux has set.
  const struct {
    std::string environment;
    std::string error;
  } cases[] = {
      {"TERM=dumb", "rezevori: the terminal \"dumb\"" + message},
      {"TERM=no-such-terminal", "rezevori: the terminal \"no-such-terminal\"" + message},
      {"-u TERM", "rezevori: the terminal (TERM is not set)" + message},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment);
    ScratchDir dir;
    makeBoard(dir.path, areaRecord("Only Area", "C:\\FILES\\"));
    // The program's status is kept in s because the second stty would replace it. Errors go to a
    // file, so the pane must stay blank and anything on it was drawn by the program.
    std::string command = "stty -g >before; env " + c.environment + " " + shq(rezevoriBinary()) +
                          " 2>error.txt; s=$?; stty -g >after; exit $s";
    TmuxSession tmux(command, dir.path);
    ASSERT_TRUE(tmux.waitForExit()) << tmux.screen();
    EXPECT_EQ(tmux.exitStatus(), 1);
    EXPECT_EQ(readFile(dir.path + "/error.txt"), c.error);
    EXPECT_EQ(readFile(dir.path + "/before"), readFile(dir.path + "/after")) << "the terminal's modes are as they were";
    std::string shown = tmux.screen();
    EXPECT_EQ(shown.find_first_not_of(" \n"), std::string::npos) << "nothing drawn: " << shown;
  }
}

TEST(EndToEndNewcomer, LocaleWithoutUtf8DrawsFramesWithTheLineDrawingSet) {
  ScratchDir dir;
  // In code page 437 the bytes 82, C9, CD and 18 are an accented e, a double corner, a double
  // horizontal line and an up arrow.
  makeBoard(dir.path, areaRecord("Area One", "C:\\FILES\\") + areaRecord("Caf\x82 \xC9\xCD\x18", "C:\\FILES\\"));
  TmuxSession tmux(rezevoriBinary(), dir.path, {"LANG=C", "LC_ALL=C"});
  ASSERT_TRUE(tmux.waitForText("Help On Keys!")) << tmux.screen();
  tmux.keys({"Down"});
  ASSERT_TRUE(tmux.waitForText("Area One")) << tmux.screen();
  std::string shown = tmux.screen();
  // The pane keeps line-drawing characters as the terminal's alternate set
  // spells them: q a horizontal line, x a vertical one, l k m j the corners.
  EXPECT_EQ(screenRow(shown, 1), "l" + std::string(78, 'q') + "k") << shown;
  EXPECT_EQ(screenRow(shown, 24), "m" + std::string(78, 'q') + "j") << shown;
  EXPECT_NE(screenRow(shown, 13).find("x     1 x Area One"), std::string::npos) << shown;
  // The accented e has no counterpart and becomes a question mark, the double corner and line
  // become the single ones l and q, and the arrow becomes a caret.
  EXPECT_NE(screenRow(shown, 14).find("x     2 x Caf? lq^ "), std::string::npos) << shown;
  EXPECT_NE(screenRow(shown, 13).find("^x"), std::string::npos) << "the mouse arrows: " << shown;
  EXPECT_NE(screenRow(shown, 17).find("vx"), std::string::npos) << shown;
  // Shifted out to the alternate set, as tmux shows it with its colours.
  EXPECT_NE(tmux.screenWithColours().find("\x0elqqq"), std::string::npos) << "drawn in the alternate set";
  EXPECT_NE(tmux.screenWithColours().find("46m"), std::string::npos) << "colours as in UTF-8";
  tmux.keys({"Escape"});
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(tmux.exitStatus(), 0);
}

TEST(EndToEndNewcomer, ControlBytesOfAreaNamesAreGlyphs) {
  ScratchDir dir;
  // Sent as they are, these bytes would ring the bell, move the cursor, push the rows below down
  // by five lines and set the pane's title.
  std::string name = "Bell\a\b\n\n\n\n\n\r\x1b]2;PWNED\a";
  makeBoard(dir.path, areaRecord(name, "C:\\FILES\\") + areaRecord("Second", "C:\\FILES\\"));
  TmuxSession tmux(rezevoriBinary(), dir.path, {"LC_ALL=C.UTF-8"});
  ASSERT_TRUE(tmux.waitForText("Help On Keys!")) << tmux.screen();
  tmux.keys({"Down"});
  ASSERT_TRUE(tmux.waitForText("Second")) << tmux.screen();
  std::string shown = tmux.screen();
  // One glyph per byte, as code page 437 draws them: the five line feeds are five equal signs in a
  // row, and ESC is a left arrow.
  EXPECT_NE(screenRow(shown, 13).find("1 \u2502 Bell\u2022\u25D8\u25D9\u25D9\u25D9\u25D9\u25D9\u266A\u2190]2;PWNED\u2022"),
            std::string::npos)
      << shown;
  EXPECT_NE(screenRow(shown, 14).find("2 \u2502 Second"), std::string::npos) << "nothing scrolled: " << shown;
  EXPECT_NE(screenRow(shown, 2).find("R E Z E V O R I"), std::string::npos) << shown;
  EXPECT_NE(paneTitle(tmux), "PWNED\n");
  tmux.keys({"Escape"});
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(tmux.exitStatus(), 0);
}

TEST(EndToEndNewcomer, ClosingLineCarriesNoControls) {
  ScratchDir dir;
  makeBoard(dir.path, areaRecord("Area One", "C:\\FILES\x1b]2;PWNED\a\\"));
  // The directory has to exist under these very bytes. Without it the area would be refused as not
  // found, and the failure to open the listing inside it would not be reached.
  std::filesystem::create_directory(dir.path + "/FILES\x1b]2;PWNED\a");
  std::string command = shq(rezevoriBinary()) + " 2>error.txt";
  TmuxSession tmux(command, dir.path, {"LC_ALL=C.UTF-8", "REZEVORI_DRIVES=C=" + dir.path});
  ASSERT_TRUE(tmux.waitForText("Help On Keys!")) << tmux.screen();
  tmux.type("1");
  tmux.keys({"Enter"});
  ASSERT_TRUE(tmux.waitForExit()) << tmux.screen();
  EXPECT_EQ(tmux.exitStatus(), 1);
  std::string error = readFile(dir.path + "/error.txt");
  // rfind with position 0 tests for a prefix. What follows the last colon is the reason for the
  // failure, whose wording is left open.
  EXPECT_EQ(error.rfind("Error Opening: C:\\FILES\u2190]2;PWNED\\dozidod.avo: ", 0), 0u) << error;
  EXPECT_EQ(error.find_first_of("\x1b\a"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), error.size() - 1) << "one line: " << error;
  EXPECT_NE(paneTitle(tmux), "PWNED\n");
}

TEST(EndToEndNewcomer, ShortOptionsAndThePointerToHelp) {
  std::string binary = shq(rezevoriBinary());
  // The echoed status ends the captured text, so one comparison covers both output and exit
  // status. usageText() brings its own line feed, versionText() does not.
  EXPECT_EQ(shellOutput(binary + " -h; echo status=$?"), usageText() + "status=0\n");
  EXPECT_EQ(shellOutput(binary + " -V; echo status=$?"), std::string(versionText()) + "\nstatus=0\n");
  std::string out = shellOutput(binary + " -x 2>&1 </dev/null; echo status=$?");
  // Cuts out the first line. Without any line feed, npos + 1 wraps to 0, the cut is empty and the
  // comparison fails.
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "rezevori: unknown option -x\n");
  EXPECT_NE(out.find("rezevori --help"), std::string::npos) << out;
  EXPECT_NE(out.find("status=2"), std::string::npos) << out;
}

TEST(EndToEndNewcomer, BatchOutputFollowsTheLocaleOrCharset) {
  ScratchDir dir;
  makeBoard(dir.path, areaRecord("Caf\x82 \xC9\xCD\x1b[2J", "C:\\FILES\\"));
  // The directory is there but holds no listing, so each run ends with the same one-line message
  // carrying the area's name, and the cases can share one board.
  std::filesystem::create_directory(dir.path + "/FILES");
  // Without --charset the locale decides, and with it the option wins over the locale. Even where
  // the DOS bytes pass unchanged, ESC comes out as "<", so the "[2J" behind it cannot clear a
  // screen.
  const struct {
    std::string environment, options, label;
  } cases[] = {
      {"LC_ALL=C.UTF-8", "", "Caf\u00E9 \u2554\u2550\u2190[2J"},
      {"LC_ALL=C", "", "Caf\x82 \xC9\xCD<[2J"},
      {"LC_ALL=C.UTF-8", "--charset cp437", "Caf\x82 \xC9\xCD<[2J"},
      {"LC_ALL=C", "--charset utf8", "Caf\u00E9 \u2554\u2550\u2190[2J"},
      {"LC_ALL=C.UTF-8", "--charset ascii", "Caf? +-<[2J"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment + " " + c.options);
    std::string out = shellOutput("cd " + shq(dir.path) + " && env " + c.environment + " REZEVORI_DRIVES=C=" +
                                  shq(dir.path) + " " + shq(rezevoriBinary()) + " --batch 1 --quiet " + c.options +
                                  " 2>&1 </dev/null");
    EXPECT_EQ(out.rfind("area 1 " + c.label + ": not processed: Error Opening: C:\\FILES\\dozidod.avo: ", 0), 0u)
        << out;
  }
}

TEST(EndToEndNewcomer, DisplayPathWithOrWithoutItsSeparator) {
  // An @ stands for the scratch directory, whose path is known only at run time. This gives DOS
  // and host paths, each with and without the final separator.
  for (std::string display : {"C:\\DISPLAY\\", "C:\\DISPLAY", "@/DISPLAY", "@/DISPLAY/"}) {
    ScratchDir dir;
    if (display[0] == '@') display = dir.path + display.substr(1);
    SCOPED_TRACE(display);
    std::filesystem::create_directory(dir.path + "/DISPLAY");
    std::filesystem::create_directory(dir.path + "/FILES");
    // For this CD-ROM area the listing is QWFILES.1 in the display directory, so the run finds it
    // only if the path and the name are joined correctly. The Y in the configuration lets the area
    // in.
    writeFile(dir.path + "/QWFAREA.DAT", areaRecord("Disc", "C:\\FILES\\", 1));
    writeFile(dir.path + "/REZEVORI.CFG", "QWFAREA.DAT\r\n" + display + "\r\nY\r\n");
    // This line counts as the one entry that the summary reports.
    writeFile(dir.path + "/DISPLAY/QWFILES.1", "Files of the disc\r\n");
    std::string out = shellOutput("cd " + shq(dir.path) + " && REZEVORI_DRIVES=C=" + shq(dir.path) + " " +
                                  shq(rezevoriBinary()) + " --batch 1 --quiet --remove-missing 2>&1 </dev/null; echo status=$?");
    // The entry's file is not there: removed, so the listing is written and
    // its backup made beside it.
    EXPECT_NE(out.find("area 1 Disc: 1 entry: 1 missing removed\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("status=0"), std::string::npos) << out;
    // The backup has to hold the old bytes, while the new listing is empty because its only entry
    // was removed.
    EXPECT_EQ(readFile(dir.path + "/DISPLAY/qwf1.bak"), "Files of the disc\r\n") << out;
    EXPECT_EQ(readFile(dir.path + "/DISPLAY/QWFILES.1"), "");
  }
}
