/*
 * Covers the console, a grid of 80 by 25 character and attribute cells with a cursor counted from
 * 1, and the input calls above it. freshProgram() resets the state they share, so it comes before
 * a test's writes and scripted events. Keys and clicks are queued first and taken in order by the
 * call under test; a wait on an empty queue throws ScriptExhausted instead of blocking. Formatted
 * output is compared with that of snprintf(), cell by cell.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/input.h"
#include "platform/events.h"
#include "platform/headless.h"
#include "tests/test_support.h"

TEST(Console, StartsBlankInLightGreyWithCursorTopLeft) {
  freshProgram();
  EXPECT_EQ(cursorColumn(), 1);
  EXPECT_EQ(cursorRow(), 1);
  EXPECT_EQ(cellChar(80, 25), ' ');
  EXPECT_EQ(cellAttribute(80, 25), 0x07);
  EXPECT_EQ(console.attribute, 0x07);
}

TEST(Console, AttributeArithmetic) {
  // The colour supplies the bits 0x8F, and only the background bits 0x70 of the old attribute
  // survive: 0x3F with 0x0C gives 0x30 + 0x0C = 0x3C, and 0xBF with 0x0F loses its top bit and
  // gives 0x3F.
  struct Case {
    uint8_t start, colour, expected;
  } cases[] = {{0x3F, 0x8F, 0xBF}, {0x3F, 0x0C, 0x3C}, {0x07, 0x8E, 0x8E}, {0xBF, 0x0F, 0x3F}, {0x5F, 0x80, 0xD0}};
  for (auto c : cases) {
    setAttribute(c.start);
    setForeground(c.colour);
    EXPECT_EQ(console.attribute, c.expected) << std::hex << int(c.start) << " " << int(c.colour);
  }
  setAttribute(0x31);
  EXPECT_EQ(console.attribute, 0x31);
}

TEST(Console, WriteTextControlCharactersWrapAndScroll) {
  freshProgram();
  setAttribute(0x3F);
  moveCursor(6, 20);
  writeText("\a\aNO LAST AREA!");
  EXPECT_EQ(rowText(20, 6, 18), "NO LAST AREA!");
  EXPECT_EQ(console.bellsPending, 2);
  EXPECT_EQ(cellAttribute(6, 20), 0x3F);

  moveCursor(1, 3);
  // C replaces B after the backspace, D replaces A after the return, and the line feed goes down
  // in column 2, where E lands.
  writeText("AB\bC\rD\nE");
  EXPECT_EQ(rowText(3, 1, 2), "DC");
  EXPECT_EQ(cellChar(2, 4), 'E');  // line feed keeps the column
  moveCursor(1, 5);
  writeText("\b");
  EXPECT_EQ(cursorColumn(), 1);

  moveCursor(79, 5);
  writeText("xyz");
  EXPECT_EQ(cellChar(80, 5), 'y');
  EXPECT_EQ(cellChar(1, 6), 'z');
  EXPECT_EQ(cursorColumn(), 2);

  // The word on row 1 is a marker that one scroll removes. The row that comes in at the bottom
  // takes the attribute set just before, 0x1E.
  moveCursor(1, 1);
  writeText("top");
  moveCursor(80, 25);
  setAttribute(0x1E);
  writeText("!");  // the character fills the last cell, the cursor scrolls
  EXPECT_EQ(cursorRow(), 25);
  EXPECT_EQ(cursorColumn(), 1);
  EXPECT_EQ(cellChar(80, 24), '!');
  EXPECT_EQ(cellAttribute(1, 25), 0x1E);
  EXPECT_NE(rowText(1, 1, 3), "top");
  // control glyphs other than BEL/BS/LF/CR are drawn
  moveCursor(1, 10);
  writeText("%c%c", 24, 0x1B);
  EXPECT_EQ(cellChar(1, 10), 24);
  EXPECT_EQ(cellChar(2, 10), 0x1B);
}

namespace {
// Equality is defaulted, so it covers each member; console state added here is compared without
// further code.
struct ConsoleSnapshot {
  std::string cells;
  int column, row, bells, returned;
  bool operator==(const ConsoleSnapshot&) const = default;
};

ConsoleSnapshot snapshot(int returned) {
  return {std::string(reinterpret_cast<const char*>(console.cells), sizeof console.cells), cursorColumn(),
          cursorRow(), console.bellsPending, returned};
}

// The console as writeText leaves it, and as the text printf makes of the
// same format leaves it when written byte by byte; from near the end of the
// screen, so that wrapping and scrolling take part.
template <typename... Args>
void expectSameAsPrintf(const char* format, Args... args) {
  SCOPED_TRACE(format);
  freshProgram();
  setAttribute(0x4E);
  // 11 cells are left on row 24 and 80 on row 25, so a text of 91 characters or more scrolls.
  moveCursor(70, 24);
  int returned = writeText(format, args...);
  ConsoleSnapshot direct = snapshot(returned);

  freshProgram();
  setAttribute(0x4E);
  moveCursor(70, 24);
  // The first call only measures. The buffer needs one byte more for the final zero, which
  // writeBytes() is not given; passing the length keeps a zero inside the text, as from "a%cb", in
  // the comparison.
  int n = std::snprintf(nullptr, 0, format, args...);
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, args...);
  writeBytes(text.data(), static_cast<std::size_t>(n));
  EXPECT_TRUE(direct == snapshot(n)) << "returned " << returned << ", printf " << n;
}
}  // namespace

TEST(Console, FormattedTextIsWhatPrintfMakesOfIt) {
  expectSameAsPrintf("plain text, %% and all");
  expectSameAsPrintf("%s Removed from DOZIDOD.AVO!", "GAME.ZIP");
  expectSameAsPrintf("%-12s%9s  %02u-%02u-%s ", "GAME.ZIP", "123,456", 3u, 15u, "94");
  expectSameAsPrintf("%-12s%9s  %02u-%02u-%s ", "A-NAME-LONGER.ZIP", "1,234,567,890", 12u, 1u, "07");
  expectSameAsPrintf("%69s", "");
  expectSameAsPrintf("%3s|%-3s|%1s", "ab", "ab", "abc");
  // A negative width given through a star means left alignment, so -5 with ab gives ab and three
  // blanks.
  expectSameAsPrintf("%*s|%*s|%*d|%*d", 5, "", -5, "ab", 4, 1000, -6, 42);
  expectSameAsPrintf("%3d|%-5d|%05d|%03d|%d|%d", -5, 7, -42, 7, 0, -2147483647 - 1);
  expectSameAsPrintf("%u|%3u|%-4u|%02u", 4294967295u, 7u, 8u, 123u);
  expectSameAsPrintf("%c%c%3c|%-3c|", 24, 0x1B, 'x', 'y');
  expectSameAsPrintf("a%cb", 0);
  expectSameAsPrintf("\a\aError Opening %s!\a\a", "C:\\QW\\QWFAREA.DAT");
  expectSameAsPrintf("%s", "A\bB\rC\nD\aE");
  expectSameAsPrintf("%s", std::string(700, 'w').c_str());
  expectSameAsPrintf("%-300s|", "left");
  // Conversions the screens never use go the long way and come out the same.
  expectSameAsPrintf("%.3s|%ld|%x|%5.1f|%+d|% d|%#o", "abcdef", 5L, 255, 2.25, 3, 4, 8);
}

TEST(Console, MoveOutsideScreenIsIgnored) {
  freshProgram();
  moveCursor(10, 10);
  // Each pair has one valid coordinate, which must not be applied on its own: (81, 5) leaves the
  // row at 10.
  for (auto [c, r] : {std::pair{0, 5}, {81, 5}, {5, 0}, {5, 26}}) {
    moveCursor(c, r);
    EXPECT_EQ(cursorColumn(), 10);
    EXPECT_EQ(cursorRow(), 10);
  }
}

TEST(Console, CellRectanglesAndClearing) {
  freshProgram();
  setAttribute(0x3F);
  moveCursor(1, 22);
  writeText("%80s", "");
  moveCursor(1, 22);
  writeText("12345XXXXX");
  moveCursor(70, 22);
  writeText("YYYYYZZZZZ");
  setAttribute(0x1F);
  // Only columns 6 to 74 are blanked, in the current attribute. The X and Y cells go; the digits
  // in columns 1 to 5 and the Z cells in 75 to 79 stay.
  clearMessageLines(22, 23);
  EXPECT_EQ(rowText(22, 1, 5), "12345");
  EXPECT_EQ(rowText(22, 75, 79), "ZZZZZ");
  EXPECT_EQ(rowText(22, 6, 74), std::string(69, ' '));
  EXPECT_EQ(cellAttribute(6, 23), 0x1F);
  EXPECT_EQ(cellAttribute(75, 22), 0x3F);

  // Two rows of three columns, two bytes a cell: the character, then its attribute.
  uint8_t buffer[2 * 3 * 2];
  EXPECT_TRUE(readCells(1, 22, 3, 23, buffer));
  EXPECT_EQ(buffer[0], '1');
  EXPECT_EQ(buffer[1], 0x3F);
  EXPECT_FALSE(readCells(79, 1, 81, 1, buffer));
  EXPECT_FALSE(readCells(1, 25, 1, 26, buffer));
  EXPECT_FALSE(readCells(0, 1, 2, 1, buffer));
  buffer[0] = 'Q';
  int col = cursorColumn(), row = cursorRow();
  EXPECT_TRUE(writeCells(1, 22, 3, 23, buffer));
  EXPECT_EQ(cellChar(1, 22), 'Q');
  EXPECT_EQ(cursorColumn(), col);
  EXPECT_EQ(cursorRow(), row);

  moveCursor(1, 16);
  writeText("%80s", "k");
  clearEditorBlock();
  EXPECT_EQ(rowText(16, 2, 78), std::string(77, ' '));
  EXPECT_EQ(cellChar(80, 16), 'k');

  moveCursor(40, 3);
  writeText("abc");
  moveCursor(41, 3);
  clearToLineEnd();
  EXPECT_EQ(cellChar(40, 3), 'a');
  EXPECT_EQ(cellChar(41, 3), ' ');
  EXPECT_EQ(cursorColumn(), 41);
}

TEST(Console, ReadLineLimitsAndEditing) {
  // maximum counts one place more than can be typed: 2 admits one character, 66 admits 65. The low
  // byte of a key code is its character, so 0x1579 types y.
  struct Case {
    int maximum;
    std::vector<KeyCode> keys;
    std::string text;
  } cases[] = {
      {2, {0x1579, 0x1E61, Key::Enter}, "y"},                        // second character refused
      {2, {0x1579, Key::Backspace, 0x1E61, Key::Enter}, "a"},        // backspace frees the place
      {2, {Key::Left, 0x1579, Key::Left, Key::Enter}, ""},           // Left erases like Backspace
      {2, {Key::F1, Key::Up, Key::Right, 0x3062, Key::Enter}, "b"},  // other extended keys ignored
      {2, {Key::Enter}, ""},
  };
  for (auto& c : cases) {
    freshProgram();
    for (KeyCode k : c.keys) scriptKey(k);
    LineInput in;
    in.maximum = static_cast<uint8_t>(c.maximum);
    moveCursor(1, 11);
    EXPECT_EQ(std::string(readLine(in)), c.text);
    EXPECT_EQ(in.count, c.text.size());
    EXPECT_EQ(rowText(11, 1, 2), (c.text + "  ").substr(0, 2));
  }

  freshProgram();
  scriptText(std::string(70, 'p') + "\r");
  LineInput in;
  in.maximum = 66;
  moveCursor(1, 11);
  EXPECT_EQ(std::string(readLine(in)), std::string(65, 'p'));
  EXPECT_EQ(cellChar(66, 11), ' ');
  EXPECT_EQ(cursorColumn(), 66);
}

TEST(Input, CycleTurnsClicksIntoCellsAndRightButtonIntoEsc) {
  freshProgram();
  headless.mousePresent = true;
  scriptClick(63, 13);
  scriptKey(Key::F1);
  scriptClick(10, 10, 2);
  scriptClick(5, 5, 3);  // both buttons count as the right one
  moveCursor(33, 8);
  CycleInput in = takeCycleInput(false);
  EXPECT_TRUE(in.click);
  EXPECT_EQ(in.column, 63);
  EXPECT_EQ(in.row, 13);
  // Mouse positions count 8 units to a cell and start from 0, so column 63 is 62 * 8.
  EXPECT_EQ(input.mouse.lastX, 62 * 8);
  EXPECT_EQ(input.savedCursor.column, 33);
  in = takeCycleInput(false);  // the click acted once; then the key
  EXPECT_FALSE(in.click);
  EXPECT_EQ(in.key, Key::F1);
  EXPECT_EQ(takeCycleInput(true).key, Key::Esc);
  in = takeCycleInput(true);
  EXPECT_EQ(in.key, Key::Esc);
  EXPECT_FALSE(in.click);
}

TEST(Input, PauseDiscardsTheKeyOnlyWithAMouse) {
  freshProgram();
  scriptKey(Key::Esc);
  EXPECT_EQ(pauseForKey(Key::Enter), Key::Esc);
  headless.mousePresent = true;
  scriptKeys({Key::F2, Key::F3});
  // With a mouse F2 is swallowed and the argument comes back; the next waitKey() finds F3, so
  // exactly one key was used up.
  EXPECT_EQ(pauseForKey(Key::Enter), Key::Enter);
  EXPECT_EQ(waitKey(), Key::F3);
  scriptClick(1, 1);
  EXPECT_EQ(pauseForKey(Key::Home), Key::Home);
  EXPECT_EQ(platformState.mouseButtons, 0);  // the button does not act again
}

TEST(Input, WaitingUpdatesTheTerminalOnlyWhenInputIsAwaited) {
  freshProgram();
  for (int i = 0; i < 1000; ++i) writeText("message %d", i);
  EXPECT_EQ(headless.updates, 0);
  scriptKey(Key::Esc);
  waitKey();
  EXPECT_EQ(headless.updates, 0);  // a key was already there
  // With nothing queued the wait first updates the terminal, once for the thousand writes, and
  // then throws.
  EXPECT_THROW(waitKey(), ScriptExhausted);
  EXPECT_EQ(headless.updates, 1);
}

TEST(Input, AHeldButtonActsOnce) {
  freshProgram();
  headless.mousePresent = true;
  InputEvent press;
  press.kind = InputEvent::ButtonDown;
  press.button = 1;
  press.x = 70 * 8;
  press.y = 14 * 8;
  // Queued by hand so that no release follows. The position 70 * 8, 14 * 8 is column 71, row 15.
  // On the second call the button is still down and must not count as another click.
  platformState.events.push_back(press);  // its release comes only later
  scriptKey(Key::F2);
  CycleInput in = takeCycleInput(true);
  EXPECT_TRUE(in.click);
  EXPECT_EQ(in.column, 71);
  EXPECT_EQ(in.row, 15);
  in = takeCycleInput(true);
  EXPECT_FALSE(in.click);
  EXPECT_EQ(in.key, Key::F2);
}
