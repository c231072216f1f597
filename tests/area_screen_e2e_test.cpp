#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

// The real binary in tmux at 80x25 with the built-in pictures: what a sysop
// sees on the area selection screen, with keys and with the mouse.

namespace {
// 42 areas, all on CD-ROM, and CD-ROM areas refused: a pass only names its
// area and returns.
void makeBoard(const std::string& dir) {
  std::string bytes;
  for (int n = 1; n <= 42; ++n) {
    bytes += areaRecord("Area " + std::to_string(n), "C:\\FILES\\", 1);
  }
  writeFile(dir + "/QWFAREA.DAT", bytes);
  writeFile(dir + "/REZEVORI.CFG", "QWFAREA.DAT\r\nDISPLAY\\\r\nN\r\n");
}

std::string screenRow(const std::string& screen, int row) {
  std::istringstream in(screen);
  std::string line;
  for (int r = 1; r <= row && std::getline(in, line); ++r) {
  }
  return line;
}

// A press and a release as the terminal reports them: ncurses asks tmux for
// normal mouse tracking with the X10 encoding (kmous=\E[M), cells counted
// from 1 and offset by 32.
std::string clickBytes(int column, int row, int button = 0) {
  char hex[96];
  std::snprintf(hex, sizeof hex, "1b 5b 4d %02x %02x %02x 1b 5b 4d 23 %02x %02x", 32 + button, 32 + column,
                32 + row, 32 + column, 32 + row);
  return hex;
}
}  // namespace

TEST(EndToEndAreaScreen, KeysMouseAndPasses) {
  ScratchDir dir;
  makeBoard(dir.path);
  TmuxSession tmux(rezevoriBinary(), dir.path);
  ASSERT_TRUE(tmux.waitForText("Help On Keys!")) << tmux.screen();

  std::string shown = tmux.screen();
  EXPECT_NE(screenRow(shown, 2).find("R E Z E V O R I"), std::string::npos) << shown;
  EXPECT_NE(screenRow(shown, 8).find("(1-042) [   ]"), std::string::npos) << shown;
  EXPECT_NE(screenRow(shown, 8).find("F1 - Help On Keys!"), std::string::npos) << shown;
  EXPECT_NE(screenRow(shown, 12).find(" 42 "), std::string::npos) << shown;
  EXPECT_NE(screenRow(shown, 17).find("[***]"), std::string::npos) << shown;
  EXPECT_NE(screenRow(shown, 13).find("\u2191"), std::string::npos) << shown;  // the mouse arrows
  std::string colours = tmux.screenWithColours();
  EXPECT_NE(colours.find("46m"), std::string::npos);  // cyan panels
  EXPECT_NE(colours.find("44m"), std::string::npos);  // the blue title band

  tmux.keys({"F1"});
  ASSERT_TRUE(tmux.waitForText("<F3> - Redisplay Screen!")) << tmux.screen();

  tmux.keys({"PgDn"});
  ASSERT_TRUE(tmux.waitForText("Area 5 ")) << tmux.screen();
  shown = tmux.screen();
  EXPECT_NE(screenRow(shown, 13).find("  1 \u2502 Area 1 "), std::string::npos) << shown;
  EXPECT_NE(screenRow(shown, 13).find("TRUE"), std::string::npos) << shown;
  tmux.keys({"PgDn"});
  ASSERT_TRUE(tmux.waitForText("Area 10 ")) << tmux.screen();

  // A digit, then Enter: the pass shows the editor screen and waits.
  tmux.type("9");
  ASSERT_TRUE(tmux.waitForText("[9  ]")) << tmux.screen();
  tmux.keys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("File Area #9 is A Cd-Rom Area! * Press A Key *")) << tmux.screen();
  tmux.type("x");
  ASSERT_TRUE(tmux.waitForText("[  9]")) << tmux.screen();

  // A click on the list shows page 1 with the bar; a second click processes
  // the row clicked.
  tmux.bytes(clickBytes(30, 15));
  ASSERT_TRUE(tmux.waitForText("Area 1 ")) << tmux.screen();
  EXPECT_NE(screenRow(tmux.screenWithColours(), 13).find("45m"), std::string::npos);  // magenta bar
  tmux.bytes(clickBytes(30, 14));
  ASSERT_TRUE(tmux.waitForText("File Area #2 is A Cd-Rom Area!")) << tmux.screen();
  tmux.type("x");
  ASSERT_TRUE(tmux.waitForText("[  2]")) << tmux.screen();

  tmux.keys({"Escape"});
  ASSERT_TRUE(tmux.waitForExit()) << tmux.screen();
  EXPECT_EQ(tmux.exitStatus(), 0);
}

TEST(EndToEndAreaScreen, RightClickEnds) {
  ScratchDir dir;
  makeBoard(dir.path);
  TmuxSession tmux(rezevoriBinary(), dir.path);
  ASSERT_TRUE(tmux.waitForText("Help On Keys!")) << tmux.screen();
  tmux.type("4");
  ASSERT_TRUE(tmux.waitForText("[4  ]")) << tmux.screen();
  tmux.bytes(clickBytes(40, 20, 2));
  ASSERT_TRUE(tmux.waitForExit()) << tmux.screen();
  EXPECT_EQ(tmux.exitStatus(), 0);
}
