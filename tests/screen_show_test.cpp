/*
 * Calls showScreen for screen 1, the area selection, and screen 2, the editor, and reads the
 * result back from the console cells. The picture comes first, either a file in the working
 * directory or the built-in one, and the program's fields are then written over it in fixed
 * colours. Shown sets up the state that showScreen reads and makes the call, so a test only has to
 * look at the cells, cursor and input state afterwards. Other tests compare the built-in pictures
 * with the field positions, with the highlight bar's restoring and with the files in screens/.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "areas/area_file.h"
#include "areas/screen_fields.h"
#include "console/console.h"
#include "console/highlight.h"
#include "console/input.h"
#include "console/keyhelp.h"
#include "console/screen.h"
#include "platform/headless.h"
#include "tests/test_support.h"

// Showing the two screens: the picture, then the program's own fields.

namespace {
// Every cell of columns from..to of a row is a blank in 0x3F.
void expectPanel(int row, int from, int to) {
  for (int c = from; c <= to; ++c) {
    EXPECT_EQ(cellChar(c, row), ' ') << "column " << c << " row " << row;
    EXPECT_EQ(cellAttribute(c, row), 0x3F) << "column " << c << " row " << row;
  }
}

// The directory is a member, so it is in place before the constructor body runs and showScreen
// looks for picture files.
struct Shown {
  ScratchDir dir;  // a working directory without screen files
  Shown(int screen, int areaCount, bool mouse) {
    freshProgram();
    // The order matters: freshProgram resets the state first, and the mouse and area count must be
    // set before showScreen uses them.
    headless.mousePresent = mouse;
    areas.AreaCount = static_cast<int16_t>(areaCount);
    // This value and the attribute 0x84 below are deliberately wrong for a fresh screen: the tests
    // expect showScreen to replace them with 0 and 0x3F.
    keyHelpLine.entryIndex = 5;
    setAttribute(0x84);
    showScreen(screen);
  }
};
}  // namespace

TEST(ShowScreen, AreaSelectionFields) {
  Shown shown(1, 7, false);
  // The range pads with zeros and the last-area field at row 12 with blanks, both to three places:
  // 7 gives 007 and two blanks before the 7.
  EXPECT_EQ(rowText(8, 25, 29), "1-007");
  EXPECT_EQ(rowText(12, 69, 71), "  7");
  EXPECT_EQ(rowText(17, 69, 71), "***");
  EXPECT_EQ(rowText(8, 50, 67), "F1 - Help On Keys!");
  // Columns 50 to 52 are "F1" and the blank after it; the rest of the text has the ordinary field
  // colour.
  for (int c = 50; c <= 52; ++c) EXPECT_EQ(cellAttribute(c, 8), 0x31);
  for (int c = 53; c <= 67; ++c) EXPECT_EQ(cellAttribute(c, 8), 0x3F);
  for (int c : {25, 29}) EXPECT_EQ(cellAttribute(c, 8), 0x3F);
  EXPECT_EQ(cellAttribute(69, 12), 0x3F);
  EXPECT_EQ(cellAttribute(71, 17), 0x3F);
  // The cursor is left at the start of the blank panel in columns 33 to 35 of row 8.
  EXPECT_EQ(cursorColumn(), 33);
  EXPECT_EQ(cursorRow(), 8);
  EXPECT_EQ(console.attribute, 0x3F);
  EXPECT_EQ(keyHelpLine.entryIndex, 0);
  EXPECT_FALSE(input.mouse.present);
  // no mouse: column 63 keeps what the picture has there
  for (int r : {13, 14, 15, 16, 17}) EXPECT_EQ(cellAttribute(63, r), 0x3F);
}

TEST(ShowScreen, CountsGrowToTheRight) {
  Shown shown(1, 1234, false);
  // Three places are a minimum. With 1234 the left edge stays and the text runs one column
  // further, to 30 here and 72 below.
  EXPECT_EQ(rowText(8, 25, 30), "1-1234");
  EXPECT_EQ(rowText(12, 69, 72), "1234");
  // No areas at all is still shown as a number, in the same three places.
  areas.AreaCount = 0;
  showScreen(1);
  EXPECT_EQ(rowText(8, 25, 29), "1-000");
  EXPECT_EQ(rowText(12, 69, 71), "  0");
}

TEST(ShowScreen, MouseTargetsOnlyWithAMouse) {
  {
    // Each Shown has a block of its own, so its working directory is gone before the next one is
    // made.
    Shown shown(1, 42, true);
    EXPECT_TRUE(input.mouse.present);
    EXPECT_FALSE(input.mouse.pointerShown);
    // Glyph numbers of the PC character set: 24 and 25 are arrows up and down, 30 and 31 filled
    // triangles up and down. Row 15 between them has no target and keeps the panel colour.
    const std::pair<int, uint8_t> arrows[] = {{13, 24}, {14, 30}, {16, 31}, {17, 25}};
    for (auto [row, glyph] : arrows) {
      EXPECT_EQ(cellChar(63, row), glyph);
      EXPECT_EQ(cellAttribute(63, row), 0x70);
    }
    EXPECT_EQ(cellAttribute(63, 15), 0x3F);
  }
  {
    Shown shown(2, 42, true);
    // Arrows up, down, left and right, with one untouched column between each pair.
    const std::pair<int, uint8_t> arrows[] = {{42, 24}, {44, 25}, {46, 27}, {48, 26}};
    for (auto [column, glyph] : arrows) {
      EXPECT_EQ(cellChar(column, 15), glyph);
      EXPECT_EQ(cellAttribute(column, 15), 0x70);
    }
    EXPECT_EQ(rowText(15, 66, 69), "Exit");
    EXPECT_EQ(rowText(15, 71, 74), "Save");
    for (int c : {66, 69, 71, 74}) EXPECT_EQ(cellAttribute(c, 15), 0x70);
  }
  {
    Shown shown(2, 42, false);
    for (int c : {42, 44, 46, 48}) EXPECT_EQ(cellAttribute(c, 15), 0x3F);
    // Without a mouse neither word is written, and columns 66 to 74 stay nine blanks.
    EXPECT_EQ(rowText(15, 66, 74), std::string(9, ' '));
  }
}

TEST(ShowScreen, EditorScreenHasNoRangeNorLastArea) {
  Shown shown(2, 7, false);
  EXPECT_EQ(rowText(12, 69, 71), "  7");
  EXPECT_EQ(rowText(8, 50, 67), "F1 - Help On Keys!");
  // Only the absence of the text is checked, since the editor's picture may have something of its
  // own in these cells.
  EXPECT_EQ(rowText(8, 25, 29).find("1-007"), std::string::npos);
  EXPECT_EQ(rowText(17, 69, 71).find("***"), std::string::npos);
  EXPECT_EQ(cursorColumn(), 33);
  EXPECT_EQ(cursorRow(), 8);
  EXPECT_EQ(keyHelpLine.entryIndex, 0);
}

// The built-in pictures give every field of both screens a cyan panel, and
// screen 1 the list separators that the highlight bar gives back.
TEST(ShowScreen, DefaultPicturesLineUpWithTheFields) {
  {
    Shown shown(1, 42, false);
    EXPECT_EQ(cellChar(1, 1), 0xC9);  // the frame's corners: nothing scrolled
    EXPECT_EQ(cellChar(80, 24), 0xBC);
    for (int r = 13; r <= 17; ++r)
      for (int c = 6; c <= 63; ++c) {
        // The list has separators in columns 11 and 54. Their colour must be 0x30, and their glyph
        // is left open.
        bool separator = c == 11 || c == 54;
        EXPECT_EQ(cellAttribute(c, r), separator ? 0x30 : 0x3F) << c << "," << r;
        if (!separator) {
          EXPECT_EQ(cellChar(c, r), ' ') << c << "," << r;
        }
      }
    expectPanel(8, 33, 35);
    expectPanel(8, 41, 49);
    expectPanel(8, 68, 74);
    // The column after the three-place count: a fourth digit, as in 1234, lands here and needs the
    // panel behind it.
    expectPanel(12, 72, 72);
    for (int r = 20; r <= 22; ++r) expectPanel(r, 6, 74);
  }
  {
    Shown shown(2, 42, false);
    EXPECT_EQ(cellChar(1, 1), 0xC9);
    for (int r = 16; r <= 20; ++r) expectPanel(r, 2, 78);
    expectPanel(12, 7, 9);
    expectPanel(12, 13, 52);
    expectPanel(12, 56, 60);
    expectPanel(12, 72, 72);
    expectPanel(8, 38, 49);
    expectPanel(8, 68, 75);
    // The cells where a mouse would bring the arrows; without one they have to look like plain
    // panel.
    for (int c : {42, 44, 46, 48}) expectPanel(15, c, c);
    expectPanel(15, 66, 69);
    expectPanel(15, 71, 74);
    for (int r = 22; r <= 23; ++r) expectPanel(r, 6, 74);
  }
}

// The bar on a row and off again leaves the built-in picture as it was, in
// both modes: the list's separators and the editor's panel come back exactly.
TEST(ShowScreen, BarLeavesTheDefaultPicturesAsTheyWere) {
  struct Case {
    int screen;
    HighlightMode mode;
    int firstRow, lastRow, column;
  } cases[] = {{1, HighlightMode::ListRows, 13, 17, 7}, {2, HighlightMode::EditorRows, 16, 20, 50}};
  for (const Case& c : cases) {
    Shown shown(c.screen, 42, false);
    // A copy of the whole console by value, because the bar changes the live one.
    ConsoleState before = console;
    for (int r = c.firstRow; r <= c.lastRow; ++r) {
      moveCursor(c.column, r);
      highlightCursorRow(c.mode);
      // Proves that the bar was really drawn before it is taken away. In list mode the cell looked
      // at is the separator in column 11, which the bar must cover too.
      EXPECT_EQ(cellAttribute(c.column == 7 ? 11 : 35, r), 0x5F);
      // restoreSavedRow is given only the mode, so the position of the row to restore has to be
      // stored here first.
      input.savedCursor = {cursorColumn(), cursorRow()};
      restoreSavedRow(c.mode);
    }
    for (int r = 1; r <= ScreenRows; ++r)
      for (int col = 1; col <= ScreenColumns; ++col)
        ASSERT_EQ(cellAttribute(col, r), before.cells[r - 1][col - 1][1]) << c.screen << ": " << col << "," << r;
  }
}

// The files in screens/ are the pictures compiled in.
TEST(ShowScreen, ShippedFilesAreTheBuiltInPictures) {
  for (int screen : {1, 2}) {
    std::string name = screen == 1 ? "qfileid1.scr" : "qfileid2.scr";
    std::string shipped = readFile(std::string(REZEVORI_SOURCE_DIR) + "/screens/" + name);
    // Catches a file that is missing or nearly empty before its picture is compared.
    ASSERT_GT(shipped.size(), 100u);
    freshProgram();
    drawScreenPicture(reinterpret_cast<const unsigned char*>(shipped.data()), shipped.size());
    // Copied before Shown is made, since its constructor resets the console and draws over it.
    ConsoleState fromFile = console;
    Shown shown(screen, 0, false);  // no file in the working directory
    for (int r = 1; r <= ScreenRows; ++r)
      for (int c = 1; c <= ScreenColumns; ++c) {
        // Leaves out the cells where showScreen writes its fields: the range and key help on row
        // 8, the count on row 12 and the stars on row 17. There the bare picture from the file may
        // differ.
        if ((r == 8 && c >= 25 && c <= 67) || ((r == 12 || r == 17) && c >= 69 && c <= 71)) continue;
        ASSERT_EQ(cellChar(c, r), fromFile.cells[r - 1][c - 1][0]) << screen << ": " << c << "," << r;
        ASSERT_EQ(cellAttribute(c, r), fromFile.cells[r - 1][c - 1][1]) << screen << ": " << c << "," << r;
      }
  }
}

TEST(ShowScreen, SysopsOwnPictureFromTheWorkingDirectory) {
  ScratchDir dir;
  // The mixed case of the name must not matter. Background 44 with the default text colour gives
  // the 0x17 expected below.
  writeFile("QFileID1.SCR", "\x1b[0;44m\x1b[2J\x1b[3;3HOUR OWN BOARD");
  std::filesystem::create_directory("qfileid2.scr");  // not a file: the built-in picture
  freshProgram();
  areas.AreaCount = 3;
  showScreen(1);
  EXPECT_EQ(rowText(3, 3, 15), "OUR OWN BOARD");
  EXPECT_EQ(cellAttribute(1, 1), 0x17);
  EXPECT_EQ(rowText(8, 25, 29), "1-003");  // the fields still come on top
  EXPECT_EQ(console.attribute, 0x3F);
  showScreen(2);
  // The frame's corner shows that the built-in picture was drawn, the directory of that name
  // having been passed over.
  EXPECT_EQ(cellChar(1, 1), 0xC9);
  EXPECT_EQ(rowText(3, 3, 15).find("OUR OWN"), std::string::npos);

  // A picture that ends in its own colours: the fields still come in 0x3F.
  writeFile("qfileid1.scr", "\x1b[5;31;47m\x1b[2J");
  // Where file names are case sensitive, both spellings now lie in the directory, and the
  // lower-case one is expected to be drawn.
  showScreen(1);
  // Blink 0x80, background 7 as 0x70 and red 4 add up to 0xF4.
  EXPECT_EQ(cellAttribute(1, 1), 0xF4);
  EXPECT_EQ(cellAttribute(69, 12), 0x3F);
  EXPECT_EQ(cellAttribute(50, 8), 0x31);
}
