#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "areas/area_screen.h"
#include "console/input.h"
#include "console/keyhelp.h"
#include "platform/events.h"
#include "tests/area_screen_board.h"

// The area selection screen driven by keys: paging, the bar, the number
// field and the passes it starts. Every run starts the screen afresh, so each
// scenario is one script from the start.

namespace {
const std::string OutOfRange = "File Area OUT OF ACCEPTABLE RANGE!";
const KeyCode Digit[10] = {0x0B30, 0x0231, 0x0332, 0x0433, 0x0534, 0x0635, 0x0736, 0x0837, 0x0938, 0x0A39};
const KeyCode AnyKey = 0x2D78;  // 'x'

// Columns 7..61 of a list row as drawn over the default picture.
std::string listRow(const std::string& number, const std::string& name, const std::string& cdRom) {
  return number + " \xB3 " + name + std::string(40 - name.size(), ' ') + " \xB3  " + cdRom;
}
}  // namespace

TEST(AreaScreen, PagingAndTheBar) {
  struct Case {
    const char* what;
    int count;
    std::vector<KeyCode> keys;
    int page, rowsOnPage, cursorRow;
    std::string firstRow;  // columns 7..9 of row 13
  } cases[] = {
      {"End on 42 areas: the short last page", 42, {Key::End}, 9, 2, 14, " 41"},
      {"Down on the last row of a short page wraps to its first", 42, {Key::End, Key::Down}, 9, 2, 13, " 41"},
      {"Up on the first row wraps to the last shown", 42, {Key::End, Key::Down, Key::Up}, 9, 2, 14, " 41"},
      {"End on 40 areas: a blank page, the rows of the page before", 40, {Key::End}, 9, 5, 17, "   "},
      {"0 areas: page 1 is blank", 0, {Key::PgDn}, 1, 5, 13, "   "},
      {"PgDn first shows page 1", 42, {Key::PgDn}, 1, 5, 13, "  1"},
      {"PgUp first shows the last page", 42, {Key::PgUp}, 9, 2, 13, " 41"},
      {"Down first shows page 1 with the bar on row 13", 42, {Key::Down}, 1, 5, 13, "  1"},
      {"Up first shows the last page with the bar on its last row", 42, {Key::Up}, 9, 2, 14, " 41"},
      {"Right and Left act as Down and Up", 42, {Key::Right, Key::Left, Key::Left}, 1, 5, 16, "  1"},
      {"PgDn on the last page shows page 1", 42, {Key::End, Key::PgDn}, 1, 5, 13, "  1"},
      {"PgUp on page 1 shows the last page", 42, {Key::Home, Key::PgUp}, 9, 2, 13, " 41"},
      {"rows wrap within the page", 42, {Key::PgDn, Key::PgDn, Key::Down, Key::Down, Key::Down, Key::Down, Key::Down},
       2, 5, 13, "  6"},
      {"a key that means nothing changes nothing", 42, {Key::PgDn, Key::Down, Key::F4, 0x0082}, 1, 5, 14, "  1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AreaBoard board(c.count);
    for (KeyCode k : c.keys) scriptKey(k);
    EXPECT_FALSE(runScreen());
    EXPECT_EQ(areas.CurrentAreaPage, c.page);
    EXPECT_EQ(areas.RowsOnPage, c.rowsOnPage);
    EXPECT_EQ(cursorColumn(), 7);
    EXPECT_EQ(cursorRow(), c.cursorRow);
    EXPECT_EQ(barRow(), c.cursorRow);
    EXPECT_EQ(rowText(13, 7, 9), c.firstRow);
    EXPECT_TRUE(areas.ListShown);
    EXPECT_EQ(std::string(areas.AreaNumberText), "***");
  }
}

TEST(AreaScreen, ListRowsAndTheirColours) {
  std::vector<BoardArea> list = {{"Games", 1},
                                 {"", 0},
                                 {std::string("An area name of exactly forty characters"), 2},
                                 {"Fonts", 255},
                                 {"Utilities", 1},
                                 {"Sixth", 0}};
  AreaBoard board(list);
  scriptKeys({Key::PgDn, Key::Down});
  ASSERT_FALSE(runScreen());
  EXPECT_EQ(rowText(13, 7, 61), listRow("  1", "Games", "TRUE "));
  EXPECT_EQ(rowText(14, 7, 9), "  2");
  EXPECT_EQ(rowText(14, 13, 52), std::string(40, ' '));  // an empty name
  EXPECT_EQ(rowText(14, 57, 61), "FALSE");
  EXPECT_EQ(rowText(15, 13, 52), "An area name of exactly forty characters");
  EXPECT_EQ(rowText(15, 57, 61), "FALSE");  // only 1 means CD-ROM
  EXPECT_EQ(rowText(16, 57, 61), "FALSE");
  EXPECT_EQ(rowText(17, 57, 61), "TRUE ");
  // The bar on row 14 covers 7..62, separators included; the row it left has
  // its normal colours and separators back.
  EXPECT_EQ(barRow(), 14);
  for (int c = 7; c <= 62; ++c) EXPECT_EQ(cellAttribute(c, 14), 0x5F) << c;
  EXPECT_EQ(cellAttribute(63, 14), 0x3F);
  EXPECT_EQ(cellAttribute(6, 14), 0x3F);
  for (int c = 7; c <= 62; ++c) EXPECT_EQ(cellAttribute(c, 13), c == 11 || c == 54 ? 0x30 : 0x3F) << c;
  EXPECT_EQ(cellChar(11, 13), 0xB3);
  EXPECT_EQ(cellChar(54, 14), 0xB3);

  // Page 2 holds one area: the rows of page 1 are wiped.
  AreaBoard again(list);
  scriptKeys({Key::PgDn, Key::PgDn});
  ASSERT_FALSE(runScreen());
  EXPECT_EQ(rowText(13, 7, 61), listRow("  6", "Sixth", "FALSE"));
  for (int r = 14; r <= 17; ++r) {
    EXPECT_EQ(rowText(r, 7, 9), "   ");
    EXPECT_EQ(rowText(r, 13, 52), std::string(40, ' '));
    EXPECT_EQ(rowText(r, 57, 61), "     ");
  }
}

TEST(AreaScreen, TrailingPieceOfTheDatabaseIsNoArea) {
  AreaBoard board(42, false, 100);
  EXPECT_EQ(areas.AreaCount, 42);
  scriptKeys({Key::End});
  EXPECT_FALSE(runScreen());
  EXPECT_EQ(areas.RowsOnPage, 2);
  EXPECT_EQ(rowText(15, 7, 61), listRow("   ", "", "     "));
  // The last row shown is area 42, the last whole record.
  AreaBoard again(42, false, 100);
  scriptKeys({Key::End, Key::Enter});
  EXPECT_FALSE(runScreen());
  EXPECT_EQ(messageText(22), passedMessage("42"));
}

TEST(AreaScreen, NumberEntry) {
  struct Case {
    const char* what;
    int count;
    std::vector<KeyCode> keys;
    std::string field;       // columns 33..35 of row 8
    std::string numberText;  // AreaNumberText afterwards
    int digitCount, cursorColumn;
    std::string message;  // row 20
  } cases[] = {
      {"5 then 0 with 42 areas", 42, {Digit[5], Digit[0]}, "50 ", "50", 0, 33, OutOfRange},
      {"the next digit empties the field first", 42, {Digit[5], Digit[0], Digit[7]}, "7  ", "7", 1, 34, OutOfRange},
      {"0 as the first digit", 42, {Digit[0]}, "0  ", "0", 0, 33, OutOfRange},
      {"0 areas refuse every digit", 0, {Digit[1]}, "1  ", "1", 0, 33, OutOfRange},
      {"two digits wait for a third or Enter", 42, {Digit[4], Digit[2]}, "42 ", "42", 2, 35, ""},
      {"Backspace to empty", 42, {Digit[4], Key::Backspace}, "   ", "", 0, 33, ""},
      {"Backspace erases the last digit only", 42, {Digit[1], Digit[2], Key::Backspace}, "1  ", "1", 1, 34, ""},
      {"Backspace without digits does nothing", 42, {Key::Backspace}, "   ", "***", 0, 33, ""},
      {"Ctrl+H is not Backspace", 42, {Digit[4], Key::CtrlH}, "4  ", "4", 1, 34, ""},
      {"Enter on row 8 without digits does nothing", 42, {Key::Enter}, "   ", "***", 0, 33, ""},
      {"a keypad digit counts by its character", 42, {0x4737}, "7  ", "7", 1, 34, ""},
      {"a character above 0x7F is no digit", 42, {0x00B3, 0x0082}, "   ", "***", 0, 33, ""},
      {"F1 leaves the cursor in the field", 42, {Digit[1], Digit[2], Key::F1}, "12 ", "12", 2, 35, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AreaBoard board(c.count);
    for (KeyCode k : c.keys) scriptKey(k);
    EXPECT_FALSE(runScreen());
    EXPECT_EQ(rowText(8, 33, 35), c.field);
    EXPECT_EQ(std::string(areas.AreaNumberText), c.numberText);
    EXPECT_EQ(areas.DigitCount, c.digitCount);
    EXPECT_EQ(cursorColumn(), c.cursorColumn);
    EXPECT_EQ(cursorRow(), 8);
    EXPECT_EQ(messageText(20), c.message);
    if (!c.message.empty()) {
      EXPECT_EQ(cellAttribute(6, 20), 0xB4);  // blinking red on cyan
    }
    for (int col = 33; col <= 35; ++col) EXPECT_EQ(cellAttribute(col, 8), 0x3F);
  }
}

TEST(AreaScreen, OutOfRangeRingsTwice) {
  AreaBoard board(42);
  scriptKeys({Digit[0]});
  EXPECT_FALSE(runScreen());
  EXPECT_EQ(headless.bells, 1);  // one update with the two BELs pending
  EXPECT_EQ(cellChar(6, 20), 'F');
}

TEST(AreaScreen, ChoosingAnArea) {
  struct Case {
    const char* what;
    int count;
    std::vector<KeyCode> keys;
    std::string number;  // the area the pass ran for, or "" for none
    std::string numberText;
  } cases[] = {
      {"three digits start the pass", 200, {Digit[1], Digit[2], Digit[3]}, "123", "123"},
      {"two digits and Enter", 200, {Digit[1], Digit[2], Key::Enter}, "12", "12"},
      {"typed digits take precedence over the marked row", 42, {Digit[3], Key::Down, Key::Enter}, "3", "3"},
      {"Enter on a list row takes the row's area", 42, {Key::PgDn, Key::PgDn, Key::Down, Key::Down, Key::Enter},
       "8", "8"},
      {"Enter on the last row of a short page", 42, {Key::End, Key::Enter}, "42", "42"},
      {"Enter on a blank row of a blank page", 40, {Key::End, Key::Enter}, "", ""},
      {"a board above 999 areas: a four-digit row", 1203, {Key::End, Key::Enter}, "1203", "1203"},
      {"a board above 999 areas: typed numbers keep three digits", 1203, {Digit[1], Digit[2], Digit[0]},
       "120", "120"},
      {"a five-digit row", 10003, {Key::Up, Key::Up, Key::Enter}, "10002", "10002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AreaBoard board(c.count);
    for (KeyCode k : c.keys) scriptKey(k);
    EXPECT_FALSE(runScreen());  // waits at " * Press A Key *", or for the next key
    EXPECT_EQ(std::string(areas.AreaNumberText), c.numberText);
    if (c.number.empty()) {
      EXPECT_EQ(messageText(20), OutOfRange);
    } else {
      EXPECT_EQ(messageText(22), passedMessage(c.number));
      EXPECT_EQ(std::string(takeAreaName()), "Area " + c.number);  // the record handed to the pass
    }
  }
}

TEST(AreaScreen, BoardsAboveNineHundredNinetyNine) {
  AreaBoard board(1203);
  scriptKey(Key::End);
  EXPECT_FALSE(runScreen());
  EXPECT_EQ(rowText(13, 7, 14), "1201\xB3 Ar");  // four cells up to the separator, which stays
  EXPECT_EQ(rowText(15, 7, 10), "1203");
  EXPECT_EQ(cellAttribute(7, 15), 0x5F);
  AreaBoard again(1203);
  scriptKey(Key::Home);
  EXPECT_FALSE(runScreen());
  EXPECT_EQ(rowText(13, 7, 10), "   1");  // the whole board lines up four wide
  EXPECT_EQ(rowText(17, 7, 10), "   5");

  AreaBoard big(10003);
  scriptKey(Key::End);
  EXPECT_FALSE(runScreen());
  EXPECT_EQ(rowText(13, 6, 12), "10001\xB3 ");
  EXPECT_EQ(rowText(13, 13, 22), "Area 10001");
}

TEST(AreaScreen, AfterAPass) {
  // The pass draws its own screen; afterwards screen 1 is back without a list,
  // the last area in its field, and the page counting goes on from before.
  AreaBoard board(42);
  scriptKeys({Key::PgDn, Key::PgDn, Key::PgDn, Digit[7], Key::Enter, AnyKey});
  EXPECT_FALSE(runScreen());
  EXPECT_EQ(rowText(17, 69, 71), "  7");
  EXPECT_EQ(messageText(22), "");
  EXPECT_FALSE(areas.ListShown);
  EXPECT_EQ(areas.DigitCount, 0);
  EXPECT_EQ(std::string(areas.AreaNumberText), "7");
  EXPECT_EQ(cursorColumn(), 33);
  EXPECT_EQ(cursorRow(), 8);
  EXPECT_EQ(rowText(13, 7, 9), "   ");
  EXPECT_EQ(rowText(8, 50, 67), "F1 - Help On Keys!");
}

TEST(AreaScreen, PgDnAfterAPassCountsFromThePageBefore) {
  AreaBoard board(42);
  scriptKeys({Key::PgDn, Key::PgDn, Key::PgDn, Digit[7], Key::Enter, AnyKey, Key::PgDn});
  EXPECT_FALSE(runScreen());
  EXPECT_EQ(areas.CurrentAreaPage, 4);
  EXPECT_EQ(rowText(13, 7, 9), " 16");
}

TEST(AreaScreen, DownAfterAPassStartsFromPageOne) {
  AreaBoard board(42);
  scriptKeys({Key::PgDn, Key::PgDn, Key::PgDn, Digit[7], Key::Enter, AnyKey, Key::Down});
  EXPECT_FALSE(runScreen());
  EXPECT_EQ(areas.CurrentAreaPage, 1);
  EXPECT_EQ(barRow(), 13);
}

TEST(AreaScreen, EscEndsTheScreen) {
  {
    AreaBoard board(42);
    scriptKeys({Digit[1], Key::Esc});
    EXPECT_TRUE(runScreen());
  }
  {
    // Without a mouse, Esc at the pause draws the screen again and ends it.
    AreaBoard board(42);
    scriptKeys({Digit[5], Key::Enter, Key::Esc});
    EXPECT_TRUE(runScreen());
    EXPECT_EQ(rowText(17, 69, 71), "  5");
    EXPECT_EQ(rowText(22, 6, 21).find("Press A Key"), std::string::npos);
  }
  {
    // With a mouse the pause takes the key and the screen goes on.
    AreaBoard board(42, true);
    scriptKeys({Digit[5], Key::Enter, Key::Esc});
    EXPECT_FALSE(runScreen());
    EXPECT_EQ(rowText(17, 69, 71), "  5");
    EXPECT_TRUE(platformState.events.empty());
  }
}

TEST(AreaScreen, RedisplayWithF3) {
  AreaBoard board(42);
  scriptKeys({Digit[7], Key::Enter, AnyKey, Key::PgDn, Digit[1], Key::F1, Key::F3});
  EXPECT_FALSE(runScreen());
  EXPECT_EQ(rowText(17, 69, 71), "  1");  // the number typed last, emptied after the redraw
  EXPECT_EQ(std::string(areas.AreaNumberText), "");
  EXPECT_EQ(areas.DigitCount, 0);
  EXPECT_FALSE(areas.ListShown);
  EXPECT_EQ(rowText(13, 7, 9), "   ");
  EXPECT_EQ(rowText(8, 33, 35), "   ");
  EXPECT_EQ(rowText(8, 50, 67), "F1 - Help On Keys!");
  EXPECT_EQ(cursorColumn(), 33);
  EXPECT_EQ(cursorRow(), 8);
}

// One index serves both screens and every showing starts it again: the first
// F1 after F3 or after a pass shows the first entry.
TEST(AreaScreen, KeyHelpCycleAcrossRedisplayAndPasses) {
  const std::string first = "     <F3> - Redisplay Screen!     ";
  const std::string second = "       <ESC> - Exit Program!      ";
  const std::string third = "  <PGDN> - Display Next 5 Areas  ";
  const std::string eighth = "    <End> - List Last 5 Areas    ";
  const std::vector<KeyCode> eightF1(8, Key::F1);
  std::vector<KeyCode> nineF1(9, Key::F1);
  struct Case {
    const char* what;
    std::vector<KeyCode> keys;
    std::string shown;  // columns 41.. of row 8
  } cases[] = {
      {"the second F1", {Key::F1, Key::F1}, second},
      {"the third F1", {Key::F1, Key::F1, Key::F1}, third},
      {"the eighth F1", eightF1, eighth},
      {"the ninth F1 starts again", nineF1, first},
      {"F3 starts again", {Key::F1, Key::F1, Key::F1, Key::F3, Key::F1}, first},
      {"a pass starts again", {Key::F1, Key::F1, Digit[9], Key::Enter, AnyKey, Key::F1}, first},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AreaBoard board(42);
    for (KeyCode k : c.keys) scriptKey(k);
    EXPECT_FALSE(runScreen());
    EXPECT_EQ(rowText(8, 41, 40 + static_cast<int>(c.shown.size())), c.shown);
    EXPECT_EQ(cursorColumn(), 33);
  }
}

// A typed or erased digit takes the bar off the list row the cursor came
// from; the next move puts it back on row 13.
TEST(AreaScreen, DigitsTakeTheBarOff) {
  struct Case {
    const char* what;
    std::vector<KeyCode> keys;
    int barRow, cursorColumn, cursorRow;
  } cases[] = {
      {"a digit", {Key::Down, Key::Down, Digit[1]}, 0, 34, 8},
      {"then Down", {Key::Down, Key::Down, Digit[1], Key::Down}, 13, 7, 13},
      {"then Backspace", {Key::Down, Key::Down, Digit[1], Key::Down, Key::Backspace}, 0, 33, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AreaBoard board(42);
    for (KeyCode k : c.keys) scriptKey(k);
    EXPECT_FALSE(runScreen());
    EXPECT_EQ(barRow(), c.barRow);
    EXPECT_EQ(cursorColumn(), c.cursorColumn);
    EXPECT_EQ(cursorRow(), c.cursorRow);
    for (int r = 13; r <= 17; ++r)
      if (r != c.barRow) {
        EXPECT_EQ(cellAttribute(11, r), 0x30);
        EXPECT_EQ(cellAttribute(7, r), 0x3F);
      }
  }
}

// Paging the whole of a 999-area board must take no visible time: every page
// is found by reading the database from its start.
TEST(AreaScreen, PagingABigBoardIsQuick) {
  AreaBoard board(999);
  for (int i = 0; i < 200; ++i) scriptKey(Key::PgDn);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(runScreen());
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(areas.CurrentAreaPage, 200);
  EXPECT_EQ(rowText(16, 7, 9), "999");
  std::printf("200 pages of a 999-area board: %.1f ms in all, %.3f ms a page\n", ms, ms / 200);
  RecordProperty("ms_per_page", std::to_string(ms / 200));
  EXPECT_LT(ms / 200, 50.0);
}

// The screen itself never runs a pass: it hands the chosen area back with its
// record read, and after the pass a key at the pause decides whether it goes
// on. Without a mouse, Esc at the pause ends the screen as Esc on it would.
TEST(AreaScreen, HandsTheChosenAreaToItsCaller) {
  AreaBoard board(12);
  showAreaScreen();
  scriptKeys({Digit[1], Digit[1], Key::Enter});
  KeyCode key = Key::None;
  ASSERT_TRUE(chooseArea(key));
  EXPECT_EQ(key, Key::Enter);
  EXPECT_EQ(std::string(areas.AreaNumberText), "11");
  EXPECT_EQ(std::string(takeAreaName()), "Area 11");
  EXPECT_FALSE(areas.AreaChosen);
  EXPECT_EQ(rowText(8, 33, 35), "11 ");  // still the area screen: no pass drew over it
  EXPECT_EQ(platformState.events.size(), 0u);

  scriptKey(Key::Esc);
  returnFromAreaPass(key);
  EXPECT_EQ(key, Key::Esc);
  EXPECT_EQ(rowText(17, 69, 71), " 11");
  EXPECT_FALSE(areas.ListShown);
  EXPECT_EQ(areas.DigitCount, 0);
  EXPECT_FALSE(chooseArea(key));  // nothing more is read

  key = AnyKey;
  scriptKeys({Key::PgDn, Key::Esc});
  EXPECT_FALSE(chooseArea(key));
  EXPECT_EQ(areas.CurrentAreaPage, 1);
}
