/*
 * Keeps the description being edited in one global state and shows it five lines at a time on the
 * editor's rows. Page turns first test for empty lines, then set the page and redraw range message
 * and text. The line tests map the cursor's screen row to a buffer line through firstShownLine,
 * which must stay five times editorPage.
 */
#include "description/buffer.h"

#include <cstring>

#include "console/console.h"
#include "console/highlight.h"

DescriptionState description;

void resetDescriptionState() { description = DescriptionState{}; }

void clearDescription() {
  // Blanks the text alone; page, format and file name stay as they are.
  std::memset(description.DescriptionBuffer, 0, sizeof description.DescriptionBuffer);
}

namespace {
// Only a NUL in the first cell makes a line empty; a line of blanks counts as filled.
bool lineEmpty(int line) { return description.DescriptionBuffer[line][0] == 0; }

bool anyEmpty(int firstLine) {
  for (int i = 0; i < LinesPerPage; ++i)
    if (lineEmpty(firstLine + i)) return true;
  return false;
}

bool onEditorRow(int row) { return row >= EditorTopRow && row <= EditorBottomRow; }

void showPage(int page) {
  // Both fields are set before drawing, since the message and the page text are taken from
  // firstShownLine.
  description.editorPage = static_cast<int16_t>(page);
  description.firstShownLine = static_cast<int16_t>(LinesPerPage * page);
  showLineRangeMessage();
  showDescriptionPage();
}
}  // namespace

bool currentLineEmpty() {
  int row = cursorRow();
  return onEditorRow(row) && lineEmpty(description.firstShownLine + row - EditorTopRow);
}

bool lineAboveEmpty() {
  int row = cursorRow();
  if (!onEditorRow(row)) return false;
  int offset = row == EditorTopRow ? LinesPerPage - 1 : row - EditorTopRow - 1;
  return lineEmpty(description.firstShownLine + offset);
}

bool currentPageIncomplete() { return anyEmpty(description.firstShownLine); }

bool previousPageIncomplete() {
  int q = description.editorPage == 0 ? EditorPages - 1 : description.editorPage - 1;
  return anyEmpty(LinesPerPage * q);
}

void turnPageForward() {
  if (currentPageIncomplete()) return;
  showPage((description.editorPage + 1) % EditorPages);
}

void turnPageBack() {
  if (previousPageIncomplete()) return;
  // Adding 19 instead of subtracting 1 keeps the remainder from going negative: page 0 gives 19.
  showPage((description.editorPage + EditorPages - 1) % EditorPages);
}

void showDescriptionPage() {
  for (int i = 0; i < LinesPerPage; ++i) {
    // Cell by cell rather than through writeText: a control byte from an
    // archive's description (BEL, BS) must take its one cell like any other,
    // or the screen would no longer line up with the line being edited.
    const char* text = description.DescriptionBuffer[description.firstShownLine + i];
    std::size_t length = strnlen(text, DescriptionLineChars);
    uint8_t cells[2 * DescriptionLineChars];
    // The attribute in a local: every cell stored could otherwise be it.
    const uint8_t attribute = console.attribute;
    for (std::size_t k = 0; k < length; ++k) {
      cells[2 * k] = static_cast<uint8_t>(text[k]);
      cells[2 * k + 1] = attribute;
    }
    // Blanks up to the 44th cell wipe what a longer line left there.
    for (std::size_t k = length; k < static_cast<std::size_t>(DescriptionLineChars); ++k) {
      cells[2 * k] = ' ';
      cells[2 * k + 1] = attribute;
    }
    int row = EditorTopRow + i;
    writeCells(EditorLeftColumn, row, EditorRightColumn, row, cells);
    moveCursor(EditorRightColumn + 1, row);
  }
  moveCursor(EditorLeftColumn, EditorTopRow);
  highlightCursorRow(HighlightMode::EditorRows);
}

void showLineRangeMessage() {
  clearMessageLines(22, 23);
  moveCursor(6, 22);
  setForeground(15);
  writeText("Currenly On Description Lines %d-%d", description.firstShownLine + 1,
            description.firstShownLine + LinesPerPage);
}
