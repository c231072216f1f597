/*
 * Draws byte strings with drawScreenPicture and compares the cells, their attributes and the
 * cursor with values worked out by hand. Cells and cursor live in shared console state that a draw
 * does not reset, so the tests call freshProgram before each picture that has to start from a
 * clear screen. The picture's colour is separate: it starts at 0x07 on every draw and leaves
 * console.attribute alone. The last test does the same with real screens and is skipped where that
 * data is not installed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen.h"
#include "tests/test_support.h"

// The screen-picture reader: what a typed ANSI screen leaves in the cells.

namespace {
// The length is passed along, so a NUL in the middle of a picture is drawn like other bytes and
// does not end it.
void draw(const std::string& bytes) {
  drawScreenPicture(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string realAnsi(const std::string& name) { return realDataDir() + "/ansi/" + name; }

// Columns and rows count from 1, as in ANSI sequences. The attribute has the text colour in its
// low four bits, the background in the next three and blink in the top one.
struct Cell {
  int column, row;
  uint8_t ch, attribute;
};

// EXPECT and not ASSERT, so one wrong cell does not hide the others of the same case.
void expectCells(const std::vector<Cell>& cells) {
  for (const Cell& c : cells) {
    EXPECT_EQ(cellChar(c.column, c.row), c.ch) << "char at " << c.column << "," << c.row;
    EXPECT_EQ(cellAttribute(c.column, c.row), c.attribute) << "attribute at " << c.column << "," << c.row;
  }
}
}  // namespace

// Two cases traced. Moves: from column 10, row 10, 3A and a glyph give (10,7), 2B gives (11,9), 5C
// gives (17,9), 3D gives (15,9), and 0A counts as one row up, so E lands at (16,8). Colours: 5;31
// is blink 0x80 plus red 4, or 0x84; reverse then swaps text and background but leaves blink,
// which gives 0xC0.
TEST(ScreenPicture, TextControlsAndSequences) {
  struct Case {
    const char* what;
    // A std::string, because one case holds a NUL and gives its length itself. Literals are split
    // after \x1a where a B follows, since B is a hex digit and would be read as part of the
    // escape.
    std::string bytes;
    // Only the telling cells are listed. With TAB at column 2, columns 2 to 8 are blanked, B lands
    // at 9, and the J at 10 shows that the blanking stopped in time.
    std::vector<Cell> cells;
    // This is where the next glyph would go: after 80 glyphs and a Y it is column 2 of row 2.
    int column, row;  // the cursor afterwards
  } cases[] = {
      {"CR and LF", "AB\r\nC", {{1, 1, 'A', 0x07}, {2, 1, 'B', 0x07}, {1, 2, 'C', 0x07}}, 2, 2},
      {"LF keeps the column", "AB\nC", {{3, 2, 'C', 0x07}}, 4, 2},
      {"BS, and not past column 1", "AB\bX\r\b\bY", {{1, 1, 'Y', 0x07}, {2, 1, 'X', 0x07}}, 2, 1},
      {"TAB blanks up to the next multiple of eight",
       "\x1b[44mABCDEFGHIJ\x1b[1;2H\tB",
       {{2, 1, ' ', 0x17}, {8, 1, ' ', 0x17}, {9, 1, 'B', 0x17}, {10, 1, 'J', 0x17}},
       10,
       1},
      {"wrap after column 80", std::string(80, 'x') + "Y", {{80, 1, 'x', 0x07}, {1, 2, 'Y', 0x07}}, 2, 2},
      {"scroll at the bottom", "Q\x1b[25;1HZ\nW", {{1, 1, ' ', 0x07}, {1, 24, 'Z', 0x07}, {2, 25, 'W', 0x07}}, 3, 25},
      {"Ctrl-Z ends the file", "A\x1a" "B\x1b[2J", {{1, 1, 'A', 0x07}, {2, 1, ' ', 0x07}}, 2, 1},
      {"colours, bold, blink, reverse and reset",
       "\x1b[1;33;44mA\x1b[0mB\x1b[5;31mC\x1b[7mD\x1b[mE\x1b[32;41;1mF\x1b[4;38;49mG",
       {{1, 1, 'A', 0x1E},
        {2, 1, 'B', 0x07},
        {3, 1, 'C', 0x84},
        {4, 1, 'D', 0xC0},
        {5, 1, 'E', 0x07},
        {6, 1, 'F', 0x4A},
        {7, 1, 'G', 0x4A}},
       8,
       1},
      {"H and f, with missing and too large numbers",
       "\x1b[5;10HA\x1b[;3fB\x1b[7HC\x1b[HD\x1b[40;70fE",
       {{10, 5, 'A', 0x07}, {3, 1, 'B', 0x07}, {1, 7, 'C', 0x07}, {1, 1, 'D', 0x07}, {70, 25, 'E', 0x07}},
       71,
       25},
      {"A, B, C and D", "\x1b[10;10H\x1b[3AA\x1b[2BB\x1b[5CC\x1b[3DD\x1b[0AE",
       {{10, 7, 'A', 0x07}, {11, 9, 'B', 0x07}, {17, 9, 'C', 0x07}, {15, 9, 'D', 0x07}, {16, 8, 'E', 0x07}},
       17,
       8},
      {"moves stop at the edges", "\x1b[2;2H\x1b[9AA\x1b[99DB\x1b[99CC\x1b[99BD",
       {{2, 1, 'A', 0x07}, {1, 1, 'B', 0x07}, {80, 1, 'C', 0x07}, {1, 25, 'D', 0x07}},
       2,
       25},
      {"s and u", "\x1b[3;4H\x1b[s\x1b[10;10HY\x1b[uX", {{4, 3, 'X', 0x07}, {10, 10, 'Y', 0x07}}, 5, 3},
      {"2J clears in the current colour and homes", "ABC\x1b[44m\x1b[2JX",
       {{1, 1, 'X', 0x17}, {2, 1, ' ', 0x17}, {80, 25, ' ', 0x17}},
       2,
       1},
      {"J and K clear from the cursor on", "Q\x1b[2;5HABCD\x1b[3;1HRS\x1b[2;6H\x1b[42m\x1b[J\x1b[1;1H\x1b[K",
       {{1, 1, ' ', 0x27}, {5, 2, 'A', 0x07}, {6, 2, ' ', 0x27}, {1, 3, ' ', 0x27}, {80, 25, ' ', 0x27}},
       1,
       1},
      {"1K and 2K", "ABCDE\x1b[1;3H\x1b[1K\r\nFGH\x1b[2;2H\x1b[2K",
       {{3, 1, ' ', 0x07}, {4, 1, 'D', 0x07}, {1, 2, ' ', 0x07}, {3, 2, ' ', 0x07}},
       2,
       2},
      {"BEL is drawn as its glyph", "A\aB", {{2, 1, 0x07, 0x07}, {3, 1, 'B', 0x07}}, 4, 1},
      {"BEL in the last cell scrolls like any glyph", "\x1b[25;80H\a",
       {{80, 24, 0x07, 0x07}, {80, 25, ' ', 0x07}},
       1,
       25},
      {"ESC without a bracket is a glyph", "\x1bXY", {{1, 1, 0x1B, 0x07}, {2, 1, 'X', 0x07}}, 4, 1},
      {"modes and reports are skipped", "\x1b[?7hA\x1b[=7lB\x1b[6nC", {{1, 1, 'A', 0x07}, {2, 1, 'B', 0x07}, {3, 1, 'C', 0x07}},
       4,
       1},
      {"NUL and other control bytes are glyphs", std::string("\x00\x03\x16\x1f", 4),
       {{1, 1, 0x00, 0x07}, {2, 1, 0x03, 0x07}, {3, 1, 0x16, 0x07}, {4, 1, 0x1F, 0x07}},
       5,
       1},
      {"a sequence cut by the end of the file", "A\x1b[3", {{1, 1, 'A', 0x07}, {2, 1, ' ', 0x07}}, 2, 1},
      {"a sequence cut by Ctrl-Z", "A\x1b[3\x1a" "B", {{2, 1, ' ', 0x07}}, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshProgram();
    draw(c.bytes);
    expectCells(c.cells);
    EXPECT_EQ(cursorColumn(), c.column);
    EXPECT_EQ(cursorRow(), c.row);
    // BEL counts as a glyph in a picture, so even the cases that contain it must not ring.
    EXPECT_EQ(console.bellsPending, 0);
  }
}

TEST(ScreenPicture, KeepsItsColoursApartFromTheProgramsAttribute) {
  freshProgram();
  // A value unlike the picture's default 0x07, so that mixing up the two attributes would show.
  setAttribute(0x3F);
  // Red alone on the default background: 0x07 becomes 0x04.
  draw("X\x1b[31mY");
  EXPECT_EQ(cellAttribute(1, 1), 0x07);  // every picture starts in the default colour
  EXPECT_EQ(cellAttribute(2, 1), 0x04);
  EXPECT_EQ(console.attribute, 0x3F);
  // No freshProgram in between: Z follows Y at column 3, which shows that the cursor carries over
  // while the colour does not.
  draw("Z");
  EXPECT_EQ(cellAttribute(3, 1), 0x07);  // the red of the last picture does not carry over
}

// Real screens of the time, drawn as the console driver showed them.
TEST(ScreenPicture, RealScreens) {
  if (std::string missing = missingRealData({"ansi"}); !missing.empty()) GTEST_SKIP() << missing;
  // One file may have several entries, each checking one stretch of a row; the file is drawn
  // afresh for each. An attribute of 0x00 means that the colour is not checked.
  struct Case {
    const char* file;
    int column, row;
    std::string text;
    uint8_t attribute;
  } cases[] = {
      // cursor positioning only, no line ends: a box drawn with H, A and B
      {"edandd_SPELFIRE.ANS", 4, 1, "\xDA\xC4\xC4", 0x01},
      {"edandd_SPELFIRE.ANS", 38, 1, "\xBF", 0x01},
      {"edandd_SPELFIRE.ANS", 4, 11, "\xC0", 0x01},
      // saved and restored positions
      {"edandd_TOPSCORE.ANS", 1, 7, "## Name", 0x0D},
      // 24 rows and a status line on row 25 reached with C and D moves
      {"edandd_BACKDROP.ANS", 1, 25, "Installation Program", 0x0F},
      {"bluebeep_HOHO2.ANS", 14, 10, "h0h0! its Santa", 0x0B},
      // 55 rows: the screen scrolled, the last rows stay
      {"edandd_ANSICRED.ANS", 46, 1, "Black Pudding", 0x03},
      {"edandd_ANSICRED.ANS", 3, 23, "Wolverine", 0x0C},
      // no line ends at all: 2000 cells wrap at column 80, and the last one
      // scrolls the screen by a row
      {"ansilove_andyh-ansilove.ans", 1, 24, std::string(80, '\xDB'), 0x00},
      {"ansilove_andyh-ansilove.ans", 1, 25, std::string(80, ' '), 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " row " + std::to_string(c.row));
    freshProgram();
    std::string bytes = readFile(realAnsi(c.file));
    // An empty file would leave a blank screen, and the entry that expects 80 blanks would then
    // pass for nothing.
    ASSERT_FALSE(bytes.empty());
    draw(bytes);
    // The last column is included, hence the minus 1: "## Name" has 7 characters and starts at
    // column 1, so columns 1 to 7 are read.
    EXPECT_EQ(rowText(c.row, c.column, c.column + static_cast<int>(c.text.size()) - 1), c.text);
    if (c.attribute) {
      EXPECT_EQ(cellAttribute(c.column, c.row), c.attribute);
    }
  }

  // Every screen draws whole, and nothing after Ctrl-Z (the SAUCE record)
  // reaches the screen.
  for (const auto& entry : std::filesystem::directory_iterator(realAnsi(""))) {
    std::string ext = entry.path().extension().string();
    // The comparison is exact, so both spellings are listed; other files in the directory are
    // passed over.
    if (ext != ".ans" && ext != ".ANS") continue;
    SCOPED_TRACE(entry.path().filename().string());
    freshProgram();
    draw(readFile(entry.path().string()));
    // A SAUCE record opens with these seven characters, the last two being its version number.
    for (int r = 1; r <= ScreenRows; ++r) EXPECT_EQ(rowText(r).find("SAUCE00"), std::string::npos);
    // This is the program's own attribute as freshProgram left it, whatever colour the picture
    // ended in.
    EXPECT_EQ(console.attribute, 0x07);
  }
}
