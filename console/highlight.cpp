/*
 * Recolours a bar on one of five rows by rewriting only attribute bytes, so the text in the cells
 * stays. Restoring works from input.savedCursor and highlighting from the live cursor, so the old
 * row can still be found after the cursor has moved.
 */
#include "console/highlight.h"

#include "console/console.h"
#include "console/input.h"

namespace {
constexpr int ListCells = 56;
constexpr int EditorCells = 44;

bool inRows(HighlightMode mode, int row) {
  return mode == HighlightMode::ListRows ? row >= 13 && row <= 17 : row >= 16 && row <= 20;
}

// Segment of the bar on a row: from `left` over `cells` cells.
void segmentOf(HighlightMode mode, int column, int& left, int& cells) {
  // The editor bar ignores the cursor's column and covers columns 35 to 78.
  left = mode == HighlightMode::ListRows ? column : 35;
  cells = mode == HighlightMode::ListRows ? ListCells : EditorCells;
}
}  // namespace

void restoreSavedRow(HighlightMode mode) {
  int row = input.savedCursor.row;
  if (!inRows(mode, row)) return;
  int left, cells;
  segmentOf(mode, input.savedCursor.column, left, cells);
  // Sized for the wider list bar; the editor bar uses 88 of the 112 bytes.
  uint8_t buffer[2 * ListCells];
  if (!readCells(left, row, left + cells - 1, row, buffer)) return;
  for (int k = 0; k < cells; ++k) buffer[2 * k + 1] = 0x3F;
  if (mode == HighlightMode::ListRows) {
    // the list's column separators, as the screen picture draws them
    buffer[2 * 4 + 1] = 0x30;
    buffer[2 * 47 + 1] = 0x30;
  }
  writeCells(left, row, left + cells - 1, row, buffer);
}

void highlightCursorRow(HighlightMode mode) {
  int row = cursorRow();
  if (!inRows(mode, row)) return;
  int left, cells;
  segmentOf(mode, cursorColumn(), left, cells);
  uint8_t buffer[2 * ListCells];
  if (!readCells(left, row, left + cells - 1, row, buffer)) return;
  for (int k = 0; k < cells; ++k) buffer[2 * k + 1] = 0x5F;
  // Later writes then take the normal colour, not the bar's 0x5F.
  setAttribute(0x3F);
  writeCells(left, row, left + cells - 1, row, buffer);
  moveCursor(left, row);
}
