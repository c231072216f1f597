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

#include "console/console.h"
#include "console/screen.h"

namespace {
constexpr uint8_t Esc = 0x1B;
constexpr uint8_t CtrlZ = 0x1A;
constexpr int MaxParameters = 16;

// ANSI colour numbers 0..7 as text-mode colour bits.
constexpr uint8_t ansiToVga[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The driver's graphic rendition.
struct Rendition {
  uint8_t foreground = 7;  // colour 0..7
  uint8_t background = 0;  // colour 0..7
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

uint8_t attributeOf(const Rendition& r) {
  uint8_t fg = r.reverse ? r.background : r.foreground;
  uint8_t bg = r.reverse ? r.foreground : r.background;
  return static_cast<uint8_t>((r.blink ? 0x80 : 0) | (bg << 4) | (r.bold ? 0x08 : 0) | fg);
}

void applyRendition(Rendition& r, const int* params, int count) {
  if (count == 0) r = Rendition{};
  for (int i = 0; i < count; ++i) {
    int p = params[i];
    if (p == 0) r = Rendition{};
    else if (p == 1) r.bold = true;
    else if (p == 5) r.blink = true;
    else if (p == 7) r.reverse = true;
    else if (p >= 30 && p <= 37) r.foreground = ansiToVga[p - 30];
    else if (p >= 40 && p <= 47) r.background = ansiToVga[p - 40];
  }
  setAttribute(attributeOf(r));
}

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

// The counted moves: a missing or zero count moves by one; the cursor stops
// at the edge of the screen.
int countOf(const int* params, int count) { return count == 0 || params[0] == 0 ? 1 : params[0]; }

struct SavedPosition {
  int column = 1, row = 1;
};

void runSequence(uint8_t final, const int* params, int count, bool privateMode, Rendition& rendition,
                 SavedPosition& saved) {
  if (privateMode) return;  // ESC[?7h and its kin change modes the picture cannot use
  int column = cursorColumn(), row = cursorRow();
  int n = countOf(params, count);
  switch (final) {
    case 'm':
      applyRendition(rendition, params, count);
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

// Everything the console writes as it stands: glyphs, CR, LF and BS.
bool isPlainText(uint8_t b) { return b != Esc && b != CtrlZ && b != 0x07 && b != 0x09; }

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
  Rendition rendition;
  SavedPosition saved;
  setAttribute(attributeOf(rendition));

  std::size_t i = 0;
  while (i < length) {
    uint8_t b = bytes[i];
    if (b == CtrlZ) break;
    if (isPlainText(b)) {
      std::size_t end = i + 1;
      while (end < length && isPlainText(bytes[end])) ++end;
      writeBytes(reinterpret_cast<const char*>(bytes + i), end - i);
      i = end;
      continue;
    }
    ++i;
    switch (b) {
      case 0x07:
        drawBellGlyph();
        break;
      case 0x09: {
        int blanks = 8 - (cursorColumn() - 1) % 8;
        for (int k = 0; k < blanks; ++k) writeBytes(" ", 1);
        break;
      }
      case Esc: {
        if (i >= length || bytes[i] != '[') {
          writeBytes(reinterpret_cast<const char*>(&b), 1);
          break;
        }
        ++i;
        int params[MaxParameters] = {};
        int count = 0;
        bool privateMode = false;
        while (i < length && bytes[i] != CtrlZ) {
          uint8_t c = bytes[i];
          if (c >= '0' && c <= '9') {
            if (count == 0) count = 1;
            int& p = params[count - 1 < MaxParameters ? count - 1 : MaxParameters - 1];
            if (p < 10000) p = p * 10 + (c - '0');
          } else if (c == ';') {
            if (count == 0) count = 1;
            if (count < MaxParameters) ++count;
          } else if (c == '?' || c == '=' || c == '>' || c == '<') {
            privateMode = true;
          } else if (c >= 0x40 && c <= 0x7E) {
            break;
          }
          ++i;
        }
        if (i >= length || bytes[i] == CtrlZ) {
          i = length;  // the file ends inside a sequence
          break;
        }
        uint8_t final = bytes[i++];
        runSequence(final, params, count, privateMode, rendition, saved);
        break;
      }
    }
  }
  setAttribute(programAttribute);
}
