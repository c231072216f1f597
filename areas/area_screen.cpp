// The main screen: the board's areas five at a time, an area number typed or
// picked from the list. The pass over the chosen area is the caller's.
#include "areas/area_screen.h"

#include <cstdio>
#include <cstring>

#include "areas/area_file.h"
#include "areas/screen_fields.h"
#include "console/console.h"
#include "console/highlight.h"
#include "console/input.h"
#include "console/keyhelp.h"
#include "platform/keycodes.h"

namespace {
constexpr int EntryRow = 8;
constexpr int EntryColumn = 33;  // first of the three cells of the number field
constexpr int FirstListRow = 13;
constexpr int LastListRow = 17;
constexpr int ListColumn = 7;
constexpr int AreasPerPage = 5;

int lastAreaPage() { return areas.AreaCount / AreasPerPage + 1; }
int lastShownRow() { return FirstListRow - 1 + areas.RowsOnPage; }
bool onListRow(int row) { return row >= FirstListRow && row <= LastListRow; }

// The number column of the list. Up to 999 areas: three cells, 7..9. Larger
// boards write every number four wide in 7..10, so that a page holding 999
// and 1000 still lines up and the separator in column 11 stays; five-digit
// numbers take 6..10.
int numberWidth() {
  int width = 3;
  for (int count = areas.AreaCount; count > 999; count /= 10) ++width;
  return width;
}
int numberColumn() { return numberWidth() > 4 ? 6 : ListColumn; }

int areaValue() { return areaNumberValue(areas.AreaNumberText); }
bool inRange(int value) { return value >= 1 && value <= areas.AreaCount; }

void showOutOfRange() {
  clearMessageLines(20, 22);
  moveCursor(6, 20);
  setForeground(0x84);
  writeText("\a\aFile Area OUT OF ACCEPTABLE RANGE!");
  moveCursor(EntryColumn, EntryRow);
  areas.DigitCount = 0;
}

void backToSavedCursor() { moveCursor(input.savedCursor.column, input.savedCursor.row); }

void moveBar() {
  restoreSavedRow(HighlightMode::ListRows);
  highlightCursorRow(HighlightMode::ListRows);
}

// Page CurrentAreaPage on rows 13..17, found by reading the database from its
// start. Only whole records are areas, so a trailing piece of the file shorter
// than a record gives no row.
void drawAreaPage() {
  areas.ListShown = true;
  mouseHide();
  const int width = numberWidth(), column = numberColumn();
  for (int row = LastListRow; row >= FirstListRow; --row) {
    moveCursor(column, row);
    writeText("%*s", width, "");
    moveCursor(13, row);
    writeText("%40s", "");
    moveCursor(57, row);
    writeText("%5s", "");
  }
  rewindAreaFile();
  const int before = (areas.CurrentAreaPage - 1) * AreasPerPage;
  for (int k = 0; k < before; ++k)
    if (!readNextAreaRecord()) break;
  int number = before;
  for (int i = 1; i <= AreasPerPage; ++i) {
    if (!readNextAreaRecord()) break;
    ++number;
    const int row = FirstListRow - 1 + i;
    const char* name = takeAreaName();
    moveCursor(57, row);
    writeText("%s", isCdRomArea() ? "TRUE " : "FALSE");
    moveCursor(column, row);
    writeText("%*d", width, number);
    moveCursor(13, row);
    writeBoardText("%s", name);
    areas.RowsOnPage = i;
  }
}

void newPage() {
  drawAreaPage();
  moveCursor(ListColumn, FirstListRow);
  moveBar();
}

void rowUp() {
  if (!areas.ListShown) {
    areas.CurrentAreaPage = lastAreaPage();
    drawAreaPage();
    backToSavedCursor();
  }
  int row = cursorRow();
  if (row < FirstListRow || row > lastShownRow()) moveCursor(ListColumn, lastShownRow());
  else if (row > FirstListRow) moveCursor(cursorColumn(), row - 1);
  else moveCursor(cursorColumn(), lastShownRow());
  moveBar();
}

void rowDown() {
  if (!areas.ListShown) {
    areas.CurrentAreaPage = 1;
    drawAreaPage();
    backToSavedCursor();
  }
  int row = cursorRow();
  if (row < FirstListRow || row > lastShownRow()) moveCursor(ListColumn, FirstListRow);
  else if (row < lastShownRow()) moveCursor(cursorColumn(), row + 1);
  else moveCursor(cursorColumn(), FirstListRow);
  moveBar();
}

// Chooses the area in AreaNumberText for a pass; returns the cycle's key,
// which the pause after the pass takes on.
KeyCode startAreaPass(KeyCode key) {
  const int number = areaValue();
  if (!inRange(number)) {
    showOutOfRange();
    return key;
  }
  readAreaRecord(number);
  mouseHide();
  areas.AreaChosen = true;
  return key;
}

KeyCode typeDigit(KeyCode key) {
  const char digit = static_cast<char>(keyChar(key));
  if (areas.DigitCount == 0) {
    for (int c = EntryColumn; c < EntryColumn + 3; ++c) {
      moveCursor(c, EntryRow);
      writeText(" ");
    }
  }
  areas.AreaNumberText[areas.DigitCount] = digit;
  areas.AreaNumberText[areas.DigitCount + 1] = 0;
  ++areas.DigitCount;
  moveCursor(EntryColumn - 1 + areas.DigitCount, EntryRow);
  writeText("%c", digit);
  restoreSavedRow(HighlightMode::ListRows);
  if (!inRange(areaValue())) {
    showOutOfRange();
    return key;
  }
  if (areas.DigitCount == 3) return startAreaPass(key);
  return key;
}

void eraseDigit() {
  if (areas.DigitCount == 0) return;
  const int c = EntryColumn - 1 + areas.DigitCount;
  moveCursor(c, EntryRow);
  writeText(" ");
  restoreSavedRow(HighlightMode::ListRows);
  moveCursor(c, EntryRow);
  --areas.DigitCount;
  areas.AreaNumberText[areas.DigitCount] = 0;
}

// The area of the list row under the cursor, counted from the page and the
// row rather than read from the row's cells, which hold only three digits of
// a four-digit number. A row that shows no area gives an empty number.
void takeNumberOfRow() {
  const int row = cursorRow();
  const int number = (areas.CurrentAreaPage - 1) * AreasPerPage + (row - (FirstListRow - 1));
  if (onListRow(row) && inRange(number))
    setAreaNumber(number);
  else
    areas.AreaNumberText[0] = 0;
}

KeyCode pressEnter(KeyCode key) {
  if (cursorRow() == EntryRow) {
    if (areas.DigitCount == 0) return key;
  } else if (areas.DigitCount == 0) {
    takeNumberOfRow();  // typed digits take precedence over the marked row
  }
  areas.DigitCount = 3;
  return startAreaPass(key);
}

KeyCode pickFromList(int row) {
  if (!areas.ListShown) {
    areas.CurrentAreaPage = 1;
    drawAreaPage();
    backToSavedCursor();
    return Key::Down;
  }
  moveCursor(ListColumn, row < lastShownRow() ? row : lastShownRow());
  moveBar();
  return Key::Enter;
}

KeyCode lastAreaTarget() {
  if (std::strcmp(areas.AreaNumberText, "***") == 0) {
    clearMessageLines(20, 22);
    moveCursor(6, 20);
    setForeground(0x8F);
    writeText("\a\aNO LAST AREA!");
    moveCursor(EntryColumn, EntryRow);
    return Key::None;
  }
  areas.DigitCount = 3;
  return Key::Enter;
}

// The targets in the order they are tried; the first that matches decides.
KeyCode mapClick(int column, int row) {
  if (column == 63) {
    switch (row) {
      case 8: return Key::F1;
      case 13: return Key::Up;
      case 14: return Key::PgUp;
      case 16: return Key::PgDn;
      case 17: return Key::Down;
      default: return Key::None;
    }
  }
  if (row == EntryRow && column >= 41 && column <= 74) return Key::F1;
  if (onListRow(row) && column >= 6 && column <= 62) return pickFromList(row);
  if (row == 17 && column >= 69 && column <= 71) return lastAreaTarget();
  return Key::None;
}

KeyCode actOn(KeyCode key) {
  switch (key) {
    case Key::Esc:
      break;
    case Key::F1:
      showNextKeyHelp(KeyHelpTable::AreaKeyHelp);
      break;
    case Key::F3:
      showScreen(1);
      areas.ListShown = false;
      areas.DigitCount = 0;
      areas.AreaNumberText[0] = 0;  // after showScreen: the field still shows the former number
      break;
    case Key::Home:
      areas.CurrentAreaPage = 1;
      newPage();
      break;
    case Key::PgUp:
      if (--areas.CurrentAreaPage <= 0) areas.CurrentAreaPage = lastAreaPage();
      newPage();
      break;
    case Key::PgDn:
      if (++areas.CurrentAreaPage > lastAreaPage()) areas.CurrentAreaPage = 1;
      newPage();
      break;
    case Key::End:
      areas.CurrentAreaPage = lastAreaPage();
      drawAreaPage();
      moveCursor(ListColumn, lastShownRow());
      moveBar();
      break;
    case Key::Up:
    case Key::Left:
      rowUp();
      break;
    case Key::Down:
    case Key::Right:
      rowDown();
      break;
    case Key::Backspace:
      eraseDigit();
      break;
    case Key::Enter:
      return pressEnter(key);
    default:
      if (keyChar(key) >= '0' && keyChar(key) <= '9') return typeDigit(key);
      break;
  }
  return key;
}
}  // namespace

void showAreaScreen() {
  areas.DigitCount = 0;
  showScreen(1);
  areas.ListShown = false;
}

std::optional<AreaRecord> chooseArea(KeyCode& key) {
  while (key != Key::Esc) {
    setForeground(0x0F);
    CycleInput in = takeCycleInput(false);
    key = in.click ? mapClick(in.column, in.row) : in.key;
    key = actOn(key);
    if (areas.AreaChosen) {
      areas.AreaChosen = false;
      return chosenArea();
    }
  }
  return std::nullopt;
}

void returnFromAreaPass(KeyCode& key) {
  setForeground(0x80);
  writeText(" * Press A Key *");
  key = pauseForKey(key);
  showAreaScreen();
}
