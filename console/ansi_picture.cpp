// Screen pictures drawn the way the DOS console driver with ANSI.SYS showed a
// typed file: code page 437 text, the few control characters the console
// knew, and ANSI.SYS escape sequences.
//
// Choices where a picture could be read in more than one way:
// - The picture keeps colours of its own: it starts in 0x07 (the driver's
//   default) every time, and the program's current attribute is given back
//   afterwards, as the driver's colour and the program's never mixed. The
//   cursor stays where the picture left it (there was one cursor).
// - BEL (0x07) is drawn as its glyph: the picture is drawn again after every
//   pass and on F3, and a bell at each redraw helps nobody; drawing programs
//   showed the glyph too.
// - TAB writes blanks in the current colour up to the next multiple of eight
//   columns, as the console did; NUL and every other control character is a
//   glyph.
// - Parameters of J and K: 2J clears the screen and homes the cursor; J or 0J
//   clears to the end of the screen, 1J to the cursor; K likewise on the row.
// - An ESC not followed by '[' is drawn as a glyph, and the byte after it is
//   read as usual. Sequences the driver did not know (modes, reports) are
//   skipped whole.
#include <cstdint>

#include "console/ansi_sequence.h"
#include "console/console.h"
#include "console/screen.h"

namespace {
// Blanks in the current attribute over columns from..to of a row, without
// moving the cursor or scrolling.
void blankCells(int row, int from, int to) {
  if (from > to) return;
  uint8_t buffer[2 * ScreenColumns];
  for (int c = from; c <= to; ++c) {
    buffer[2 * (c - from)] = ' ';
    buffer[2 * (c - from) + 1] = console.attribute;
  }
  writeCells(from, row, to, row, buffer);
}

void eraseInDisplay(int mode) {
  int column = cursorColumn(), row = cursorRow();
  if (mode == 2) {
    clearScreen();
  } else if (mode == 1) {
    for (int r = 1; r < row; ++r) blankCells(r, 1, ScreenColumns);
    blankCells(row, 1, column);
  } else {
    blankCells(row, column, ScreenColumns);
    for (int r = row + 1; r <= ScreenRows; ++r) blankCells(r, 1, ScreenColumns);
  }
}

void eraseInLine(int mode) {
  int column = cursorColumn(), row = cursorRow();
  if (mode == 1) blankCells(row, 1, column);
  else if (mode == 2) blankCells(row, 1, ScreenColumns);
  else blankCells(row, column, ScreenColumns);
}

int clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

struct SavedPosition {
  int column = 1, row = 1;
};

// The cursor stops at the edge of the screen.
void runSequence(const AnsiPiece& piece, AnsiRendition& rendition, SavedPosition& saved) {
  if (piece.privateMode) return;  // ESC[?7h and its kin change modes the picture cannot use
  int column = cursorColumn(), row = cursorRow();
  int n = ansiCount(piece);
  const int* params = piece.params;
  int count = piece.count;
  switch (piece.final) {
    case 'm':
      applyAnsiRendition(rendition, params, count);
      setAttribute(ansiAttribute(rendition));
      break;
    case 'H':
    case 'f': {
      int r = count >= 1 && params[0] > 0 ? params[0] : 1;
      int c = count >= 2 && params[1] > 0 ? params[1] : 1;
      moveCursor(clamp(c, 1, ScreenColumns), clamp(r, 1, ScreenRows));
      break;
    }
    case 'A':
      moveCursor(column, clamp(row - n, 1, ScreenRows));
      break;
    case 'B':
      moveCursor(column, clamp(row + n, 1, ScreenRows));
      break;
    case 'C':
      moveCursor(clamp(column + n, 1, ScreenColumns), row);
      break;
    case 'D':
      moveCursor(clamp(column - n, 1, ScreenColumns), row);
      break;
    case 's':
      saved = {column, row};
      break;
    case 'u':
      moveCursor(saved.column, saved.row);
      break;
    case 'J':
      eraseInDisplay(count ? params[0] : 0);
      break;
    case 'K':
      eraseInLine(count ? params[0] : 0);
      break;
    default:
      break;
  }
}

// A glyph at the cursor that moves on, wraps and scrolls like any other.
void drawBellGlyph() {
  int column = cursorColumn(), row = cursorRow();
  writeBytes(" ", 1);
  if (column == ScreenColumns && row == ScreenRows) --row;  // the screen scrolled under it
  uint8_t cell[2] = {0x07, console.attribute};
  writeCells(column, row, column, row, cell);
}
}  // namespace

void drawScreenPicture(const unsigned char* bytes, std::size_t length) {
  const uint8_t programAttribute = console.attribute;
  AnsiRendition rendition;
  SavedPosition saved;
  setAttribute(ansiAttribute(rendition));
  std::size_t at = 0;
  for (AnsiPiece piece; (piece = nextAnsiPiece(bytes, length, at)).kind != AnsiPiece::End;) {
    switch (piece.kind) {
      case AnsiPiece::Text:
        writeBytes(reinterpret_cast<const char*>(bytes + piece.from), piece.length);
        break;
      case AnsiPiece::Bell:
        drawBellGlyph();
        break;
      case AnsiPiece::Tab: {
        int blanks = 8 - (cursorColumn() - 1) % 8;
        for (int k = 0; k < blanks; ++k) writeBytes(" ", 1);
        break;
      }
      case AnsiPiece::LoneEscape:
        writeBytes("\x1B", 1);
        break;
      case AnsiPiece::Sequence:
        runSequence(piece, rendition, saved);
        break;
      case AnsiPiece::End:
        break;
    }
  }
  setAttribute(programAttribute);
}
