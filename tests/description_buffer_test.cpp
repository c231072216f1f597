/*
 * Checks the description buffer and its five-row page through the text screen. The tests write
 * lines straight into the global buffer, set the cursor or the page fields by hand, call the
 * buffer functions and read characters, colours and cursor back from the screen cells. Buffer,
 * page state, console and cursor are shared globals, so each test begins with freshProgram,
 * directly or through editorScreen. Line n of the buffer shows on row 16 + n - firstShownLine, in
 * columns 35 to 78, and the highlighted row carries attribute 0x5F instead of 0x3F.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/console.h"
#include "console/highlight.h"
#include "description/buffer.h"
#include "tests/test_support.h"

namespace {
// The whole line is zeroed first so that no tail of a longer earlier text survives. Nothing checks
// the length here, so text must fit in DescriptionLineBytes.
void setLine(int n, const std::string& text) {
  std::memset(description.DescriptionBuffer[n], 0, DescriptionLineBytes);
  std::memcpy(description.DescriptionBuffer[n], text.data(), text.size());
}

void fillLines(int from, int to) {
  for (int n = from; n <= to; ++n) setLine(n, "line " + std::to_string(n + 1));
}

// The attribute is set before the clear because expectBarOn demands 0x3F of the blank cells too.
void editorScreen() {
  freshProgram();
  setAttribute(0x3F);
  clearScreen();
}

// For a string of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
// empty.
std::string trimmed(std::string s) { return s.substr(0, s.find_last_not_of(' ') + 1); }
std::string messageText() { return trimmed(rowText(22, 6, 74)); }
std::string shownLine(int row) { return trimmed(rowText(row, 35, 78)); }

void expectBarOn(int barRow) {
  for (int row = 16; row <= 20; ++row)
    for (int column = 35; column <= 78; ++column)
      ASSERT_EQ(cellAttribute(column, row), row == barRow ? 0x5F : 0x3F) << column << "," << row;
}
}  // namespace

TEST(DescriptionBuffer, EmptinessTestsFollowTheCursorRow) {
  editorScreen();
  fillLines(0, 2);  // rows 16..18 filled, rows 19 and 20 empty
  struct Case {
    int row;
    bool current, above;
  } cases[] = {
      {16, false, true},  // the row above row 16 is row 20
      {17, false, false},
      {18, false, false},
      {19, true, false},
      {20, true, true},
      {15, false, false},  // outside the editing rows: never empty
      {21, false, false},
      {8, false, false},
  };
  for (auto c : cases) {
    moveCursor(50, c.row);
    EXPECT_EQ(currentLineEmpty(), c.current) << c.row;
    EXPECT_EQ(lineAboveEmpty(), c.above) << c.row;
  }
  EXPECT_TRUE(currentPageIncomplete());
  // Emptiness goes by the stored bytes: row 19 looks blank on screen with this line, yet it counts
  // as filled.
  setLine(3, " ");  // a line of blanks only holds text
  setLine(4, "    ");
  EXPECT_FALSE(currentPageIncomplete());
  moveCursor(35, 16);
  EXPECT_FALSE(lineAboveEmpty());

  // on page 0 the previous page is page 19
  EXPECT_TRUE(previousPageIncomplete());
  fillLines(95, 98);
  EXPECT_TRUE(previousPageIncomplete());
  setLine(99, " ");
  EXPECT_FALSE(previousPageIncomplete());
  // the tests use the page state, not the cursor's page
  description.editorPage = 1;
  description.firstShownLine = 5;
  EXPECT_FALSE(previousPageIncomplete());
  EXPECT_TRUE(currentPageIncomplete());
  moveCursor(35, 16);
  EXPECT_TRUE(currentLineEmpty());
}

TEST(DescriptionBuffer, ShowPageDrawsFiveLinesAndPutsTheBarOnRow16) {
  editorScreen();
  setLine(0, std::string(44, 'W'));
  setLine(1, "short");
  setLine(2, std::string("\a\bTAB\tX"));  // control bytes take one cell each
  for (int row = 16; row <= 20; ++row) {
    moveCursor(20, row);
    // The 60 marks cover columns 20 to 79, one cell past the text column on its right, so both
    // stale text inside it and drawing outside it would show.
    writeText("%s", std::string(60, '#').c_str());
  }
  setAttribute(0x3F);
  moveCursor(60, 19);
  showDescriptionPage();
  EXPECT_EQ(rowText(16, 35, 78), std::string(44, 'W'));
  EXPECT_EQ(rowText(17, 35, 78), "short" + std::string(39, ' '));
  EXPECT_EQ(rowText(18, 35, 41), "\a\bTAB\tX");
  EXPECT_EQ(rowText(19, 35, 78), std::string(44, ' '));
  EXPECT_EQ(rowText(20, 35, 78), std::string(44, ' '));
  EXPECT_EQ(cellChar(34, 18), '#');  // nothing left of the text column
  EXPECT_EQ(cellChar(79, 18), '#');
  EXPECT_EQ(console.bellsPending, 0);
  expectBarOn(16);
  EXPECT_EQ(cursorColumn(), 35);
  EXPECT_EQ(cursorRow(), 16);
  EXPECT_EQ(console.attribute, 0x3F);

  // a page drawn over a highlighted row takes the bar away from it
  moveCursor(35, 18);
  highlightCursorRow(HighlightMode::EditorRows);
  showDescriptionPage();
  expectBarOn(16);
}

TEST(DescriptionBuffer, PageStepsNeedFullPages) {
  editorScreen();
  for (int row = 22; row <= 23; ++row) {
    moveCursor(1, row);
    writeText("%s", std::string(80, '#').c_str());
  }
  fillLines(0, 2);
  showDescriptionPage();
  turnPageForward();  // three lines: nothing at all
  EXPECT_EQ(description.editorPage, 0);
  EXPECT_EQ(rowText(22, 1, 80), std::string(80, '#'));
  turnPageBack();
  EXPECT_EQ(description.editorPage, 0);
  EXPECT_EQ(rowText(22, 1, 80), std::string(80, '#'));

  fillLines(3, 4);
  moveCursor(40, 18);
  turnPageForward();
  EXPECT_EQ(description.editorPage, 1);
  EXPECT_EQ(description.firstShownLine, 5);
  EXPECT_EQ(messageText(), "Currenly On Description Lines 6-10");
  EXPECT_EQ(cellAttribute(6, 22), 0x3F);
  EXPECT_EQ(rowText(22, 1, 5), "#####");  // only columns 6..74 are cleared
  EXPECT_EQ(rowText(23, 75, 80), "######");
  EXPECT_EQ(trimmed(rowText(23, 6, 74)), "");
  for (int row = 16; row <= 20; ++row) EXPECT_EQ(shownLine(row), "");
  expectBarOn(16);
  EXPECT_EQ(cursorColumn(), 35);
  EXPECT_EQ(cursorRow(), 16);

  turnPageForward();  // page 1 is empty
  EXPECT_EQ(description.editorPage, 1);
  // Going back depends on page 0 being full; the empty page 1 being left does not matter.
  turnPageBack();
  EXPECT_EQ(description.editorPage, 0);
  EXPECT_EQ(messageText(), "Currenly On Description Lines 1-5");
  EXPECT_EQ(shownLine(20), "line 5");

  // from page 0 back to page 19 only when lines 95..99 are all filled
  fillLines(95, 98);
  turnPageBack();
  EXPECT_EQ(description.editorPage, 0);
  fillLines(99, 99);
  turnPageBack();
  EXPECT_EQ(description.editorPage, 19);
  EXPECT_EQ(description.firstShownLine, 95);
  EXPECT_EQ(messageText(), "Currenly On Description Lines 96-100");
  EXPECT_EQ(shownLine(20), "line 100");
  turnPageForward();  // a full page 19 goes on to page 0
  EXPECT_EQ(description.editorPage, 0);
  EXPECT_EQ(description.firstShownLine, 0);
  EXPECT_EQ(messageText(), "Currenly On Description Lines 1-5");
}

TEST(DescriptionBuffer, ClearZeroesEveryLineAndKeepsThePage) {
  freshProgram();
  // Filling every byte with x makes the loop below catch a clear that zeroes just the first byte
  // of a line.
  std::memset(description.DescriptionBuffer, 'x', sizeof description.DescriptionBuffer);
  description.editorPage = 3;
  description.firstShownLine = 15;
  clearDescription();
  for (int n = 0; n < DescriptionLines; ++n)
    for (int k = 0; k < DescriptionLineBytes; ++k) ASSERT_EQ(description.DescriptionBuffer[n][k], 0);
  EXPECT_EQ(description.editorPage, 3);
  EXPECT_EQ(description.firstShownLine, 15);
  EXPECT_EQ(description.descriptionFormat, LineByLine);
}
