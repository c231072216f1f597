#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/input.h"
#include "tests/area_screen_board.h"

// The area selection screen driven by the mouse: the targets in the order
// they are tried, list picks and the last-area field.

namespace {
const std::string OutOfRange = "File Area OUT OF ACCEPTABLE RANGE!";
const std::string FirstHelp = "     <F3> - Redisplay Screen!     ";

struct Click {
  int column, row, button = 1;
};

void script(const std::vector<Click>& clicks) {
  for (const Click& c : clicks) scriptClick(c.column, c.row, c.button);
}
}  // namespace

TEST(AreaScreenMouse, TargetsInTheirOrder) {
  struct Case {
    const char* what;
    std::vector<Click> clicks;
    int page;        // CurrentAreaPage afterwards (0: no page drawn)
    int cursorRow;   // where the cursor and the bar are (8: the field, no bar)
    bool help;       // the first key help entry is on row 8
  } cases[] = {
      {"up arrow: Up", {{63, 13}}, 9, 14, false},
      {"up triangle: PgUp", {{63, 14}}, 9, 13, false},
      {"down triangle: PgDn", {{63, 16}}, 1, 13, false},
      {"down arrow: Down", {{63, 17}}, 1, 13, false},
      {"column 63 between the targets gives nothing", {{63, 12}, {63, 15}, {63, 18}}, 0, 8, false},
      {"column 63 of row 8 is the help line", {{63, 8}}, 0, 8, true},
      {"the help line from column 41", {{41, 8}}, 0, 8, true},
      {"the help line to column 74", {{74, 8}}, 0, 8, true},
      {"column 40 of row 8 is no target", {{40, 8}}, 0, 8, false},
      {"column 75 of row 8 is no target", {{75, 8}}, 0, 8, false},
      {"a list click without a page shows page 1", {{30, 15}}, 1, 13, false},
      {"column 62 belongs to the list", {{62, 15}}, 1, 13, false},
      {"column 6 belongs to the list", {{6, 17}}, 1, 13, false},
      {"column 5 does not", {{5, 15}}, 0, 8, false},
      {"beside the last-area field", {{68, 17}, {72, 17}, {70, 16}}, 0, 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AreaBoard board(42, true);
    script(c.clicks);
    EXPECT_FALSE(runScreen());
    EXPECT_EQ(areas.CurrentAreaPage, c.page);
    EXPECT_EQ(cursorRow(), c.cursorRow);
    EXPECT_EQ(barRow(), c.cursorRow == 8 ? 0 : c.cursorRow);
    EXPECT_EQ(rowText(8, 41, 74) == FirstHelp, c.help);
    EXPECT_EQ(std::string(areas.AreaNumberText), "***");  // no click here chose an area
    EXPECT_EQ(messageText(20), "");
  }
}

TEST(AreaScreenMouse, ListPicks) {
  struct Case {
    const char* what;
    int count;
    std::vector<KeyCode> keys;  // before the clicks
    std::vector<Click> clicks;
    std::string number;  // the area the pass ran for, "" for the range message
    int barRow;          // where the bar went before the pass
  } cases[] = {
      {"the second click processes the row", 42, {}, {{30, 13}, {30, 15}}, "3", 15},
      {"a click below the last row of a short page takes the last row", 42, {Key::End}, {{30, 17}}, "42", 14},
      {"a click on row 17 of a full page", 42, {Key::PgDn, Key::PgDn}, {{6, 17}}, "10", 17},
      {"typed digits take precedence over the clicked row", 42, {Key::PgDn, 0x0332}, {{40, 16}}, "2", 16},
      {"a blank page: the clicked row holds no area", 40, {Key::End}, {{30, 14}}, "", 14},
      {"a four-digit row", 1203, {Key::End}, {{20, 15}}, "1203", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AreaBoard board(c.count, true);
    for (KeyCode k : c.keys) scriptKey(k);
    script(c.clicks);
    EXPECT_FALSE(runScreen());
    if (c.number.empty()) {
      EXPECT_EQ(messageText(20), OutOfRange);
      EXPECT_EQ(barRow(), c.barRow);
    } else {
      EXPECT_EQ(messageText(22), passedMessage(c.number));
      EXPECT_EQ(std::string(areas.AreaNumberText), c.number);
    }
  }
}

TEST(AreaScreenMouse, LastAreaField) {
  const KeyCode Seven = 0x0837, Three = 0x0433, AnyKey = 0x2D78;
  {
    // Before any pass: the message, the cursor back in the number field.
    AreaBoard board(42, true);
    scriptKey(Key::Down);
    script({{70, 17}});
    EXPECT_FALSE(runScreen());
    EXPECT_EQ(messageText(20), "NO LAST AREA!");
    EXPECT_EQ(cellAttribute(6, 20), 0xBF);
    EXPECT_EQ(cursorColumn(), 33);
    EXPECT_EQ(cursorRow(), 8);
    EXPECT_EQ(headless.bells, 1);
    EXPECT_EQ(barRow(), 13);  // the bar stays where it was
  }
  {
    // After the pass of area 7 the field shows it and processes it again
    // (with a mouse the key that ends the pause is discarded).
    AreaBoard board(42, true);
    scriptKeys({Seven, Key::Enter, AnyKey});
    EXPECT_FALSE(runScreen());
    EXPECT_EQ(rowText(17, 69, 71), "  7");
    EXPECT_FALSE(areas.ListShown);
    // A click right behind the key that ended the pause is the next cycle's.
    AreaBoard again(42, true);
    scriptKeys({Seven, Key::Enter, AnyKey});
    script({{69, 17}});
    EXPECT_FALSE(runScreen());
    EXPECT_EQ(messageText(22), passedMessage("7"));
  }
  {
    // After F3 the field still shows 7, but the number is gone.
    AreaBoard board(42, true);
    scriptKeys({Seven, Key::Enter, AnyKey, Key::F3});
    script({{71, 17}});
    EXPECT_FALSE(runScreen());
    EXPECT_EQ(rowText(17, 69, 71), "  7");
    EXPECT_EQ(messageText(20), OutOfRange);
    EXPECT_EQ(std::string(areas.AreaNumberText), "");
  }
  {
    // Digits typed since the pass replace the last area.
    AreaBoard board(42, true);
    scriptKeys({Seven, Key::Enter, AnyKey, Three});
    script({{69, 17}});
    EXPECT_FALSE(runScreen());
    EXPECT_EQ(messageText(22), passedMessage("3"));
  }
}

TEST(AreaScreenMouse, RightClickEnds) {
  struct Case {
    const char* what;
    std::vector<KeyCode> keys;
  } cases[] = {
      {"at the start", {}},
      {"with a digit typed", {0x0231}},
      {"with the bar on a row", {Key::PgDn, Key::Down}},
      {"after a range message", {0x0B30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AreaBoard board(42, true);
    for (KeyCode k : c.keys) scriptKey(k);
    script({{30, 15, 2}});
    EXPECT_TRUE(runScreen());
    EXPECT_TRUE(input.mouse.pointerShown);  // Esc from the right button leaves the pointer shown
  }
  // Both buttons together count as the right one.
  AreaBoard board(42, true);
  script({{30, 15, 3}});
  EXPECT_TRUE(runScreen());
}

// A key pressed while the mouse is present acts as without one.
TEST(AreaScreenMouse, KeysStillWork) {
  AreaBoard board(42, true);
  scriptKeys({Key::End, Key::Up});
  EXPECT_FALSE(runScreen());
  EXPECT_EQ(areas.CurrentAreaPage, 9);
  EXPECT_EQ(barRow(), 13);
  EXPECT_EQ(cellChar(63, 13), 24);  // the arrows were drawn with the screen
  EXPECT_EQ(cellAttribute(63, 13), 0x70);
}
