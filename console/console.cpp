#include "console/console.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/events.h"

namespace {
bool onScreen(int column, int row) {
  return column >= 1 && column <= ScreenColumns && row >= 1 && row <= ScreenRows;
}

// The rows overlap, hence memmove. The new bottom row takes the current attribute, and the cursor
// is left for the caller to correct.
void scrollUp() {
  std::memmove(console.cells[0], console.cells[1], sizeof(console.cells[0]) * (ScreenRows - 1));
  for (auto& cell : console.cells[ScreenRows - 1]) {
    cell[0] = ' ';
    cell[1] = console.attribute;
  }
}

// Indexes the cells unchecked, so the cursor must be on the screen. BEL is only counted, and BS
// moves left without erasing and stops at column 1.
void putByte(uint8_t ch) {
  switch (ch) {
    case 0x07:
      ++console.bellsPending;
      return;
    case 0x08:
      if (console.column > 1) --console.column;
      return;
    // Moves down in the same column, as only CR returns to column 1. It breaks instead of
    // returning so that the scroll check below still runs.
    case 0x0A:
      ++console.row;
      break;
    case 0x0D:
      console.column = 1;
      return;
    default:
      console.cells[console.row - 1][console.column - 1][0] = ch;
      console.cells[console.row - 1][console.column - 1][1] = console.attribute;
      ++console.column;
      break;
  }
  // The wrap comes right after the last column is filled, so a character in the bottom right cell
  // scrolls the screen at once.
  if (console.column > ScreenColumns) {
    console.column = 1;
    ++console.row;
  }
  if (console.row > ScreenRows) {
    scrollUp();
    console.row = ScreenRows;
  }
}
}  // namespace

// A position off the screen is ignored whole, not clamped. The unchecked cell accesses of the
// writers depend on this.
void moveCursor(int column, int row) {
  if (!onScreen(column, row)) return;
  console.column = column;
  console.row = row;
}

int cursorColumn() { return console.column; }
int cursorRow() { return console.row; }

void setAttribute(uint8_t attribute) { console.attribute = attribute; }

// Keeps the background bits and takes the low four bits and bit 7 from the colour: 0x17 with
// colour 0x8E becomes 0x9E.
void setForeground(uint8_t colour) {
  console.attribute = static_cast<uint8_t>((console.attribute & 0x70) | (colour & 0x8F));
}

namespace {
// BEL, BS, LF and CR: the bytes putByte gives a meaning.
constexpr uint32_t ControlBytes = 1u << 0x07 | 1u << 0x08 | 1u << 0x0A | 1u << 0x0D;
// The test against 32 must come first, since shifting a 32-bit value by 32 or more is undefined.
bool isControl(uint8_t ch) { return ch < 32 && (ControlBytes >> ch & 1u); }

// Behind the cells just written: the cursor to the next row at the edge,
// scrolling at the bottom, as putByte does.
void advanceCursor(std::size_t cells) {
  // Callers pass at most the cells left on the row, so the column ends no further than one past
  // the edge and a single wrap is enough.
  console.column += static_cast<int>(cells);
  if (console.column > ScreenColumns) {
    console.column = 1;
    if (++console.row > ScreenRows) {
      scrollUp();
      console.row = ScreenRows;
    }
  }
}

// The same cells as putByte for each byte, a row's worth of plain bytes at a
// time. As glyphs, the bytes putByte gives a meaning take a cell each too.
void putBytes(const uint8_t* bytes, std::size_t length, bool glyphs = false) {
  while (length > 0) {
    // Counts the cursor's own cell, so it is 1 in the last column and a run never spills into the
    // next row.
    std::size_t room = static_cast<std::size_t>(ScreenColumns - console.column + 1);
    std::size_t limit = length < room ? length : room;
    uint8_t* cell = console.cells[console.row - 1][console.column - 1];
    const uint8_t attribute = console.attribute;
    std::size_t run = 0;
    for (; run < limit && (glyphs || !isControl(bytes[run])); ++run) {
      cell[2 * run] = bytes[run];
      cell[2 * run + 1] = attribute;
    }
    // Both length and room are at least 1, so an empty run means a control byte comes first.
    // Giving it to putByte also keeps the loop moving.
    if (run == 0) {
      putByte(*bytes++);
      --length;
      continue;
    }
    bytes += run;
    length -= run;
    advanceCursor(run);
  }
}

void putBlanks(std::size_t count) {
  while (count > 0) {
    std::size_t room = static_cast<std::size_t>(ScreenColumns - console.column + 1);
    std::size_t run = count < room ? count : room;
    uint8_t* cell = console.cells[console.row - 1][console.column - 1];
    const uint8_t attribute = console.attribute;
    for (std::size_t i = 0; i < run; ++i) {
      cell[2 * i] = ' ';
      cell[2 * i + 1] = attribute;
    }
    count -= run;
    advanceCursor(run);
  }
}

// One conversion of the kinds the screens use: %s %c %d %u and %%, with the
// flags '-' and '0' and a width (digits or '*').
struct Conversion {
  bool left = false, zero = false, starWidth = false;
  int width = 0;
  char kind = 0;
  const char* end = nullptr;  // just past the conversion
};

// p points just past the '%'. "%-12s" gives left, width 12 and kind 's'; "%05d" gives zero and
// width 5. A precision or length modifier ends up as the kind, as '.' does in "%.3s", and is
// refused, as is a format that ends after the '%'.
bool parseConversion(const char* p, Conversion& c) {
  for (;; ++p) {
    if (*p == '-') c.left = true;
    else if (*p == '0') c.zero = true;
    else break;
  }
  if (*p == '*') {
    c.starWidth = true;
    ++p;
  } else {
    while (*p >= '0' && *p <= '9') c.width = c.width * 10 + (*p++ - '0');
  }
  c.kind = *p;
  c.end = p + 1;
  if (c.kind == '%') return !c.left && !c.zero && !c.starWidth && c.width == 0;
  // C leaves the '0' flag undefined for text, so such a format is left to vsnprintf.
  if (c.kind == 's' || c.kind == 'c') return !c.zero;
  return c.kind == 'd' || c.kind == 'u';
}

// Whether every conversion of the format is one that writeDirect knows.
bool directFormat(const char* format) {
  // The whole format is checked before any output, so the fallback never starts with half the text
  // written or arguments already taken.
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    Conversion c;
    if (!parseConversion(p + 1, c)) return false;
    // The loop's own step then lands just past the conversion; the second '%' of "%%" is not taken
    // for a new one.
    p = c.end - 1;
  }
  return true;
}

void putPadded(const uint8_t* text, std::size_t length, const Conversion& c, int width, bool glyphs,
               std::size_t& count) {
  // Text longer than the width is written in full; comparing first keeps the unsigned subtraction
  // from wrapping round.
  std::size_t pad = width > 0 && static_cast<std::size_t>(width) > length ? static_cast<std::size_t>(width) - length : 0;
  if (!c.left) putBlanks(pad);
  putBytes(text, length, glyphs);
  if (c.left) putBlanks(pad);
  count += length + pad;
}

// Digits are filled in from the end of the buffer, and the do loop gives zero its one digit. The
// sign goes after blanks but before zeros: -42 in width 6 has pad 3 and becomes "   -42", or
// "-00042" with the zero flag. The '-' flag overrides '0'.
void putNumber(bool negative, unsigned long long magnitude, const Conversion& c, int width, std::size_t& count) {
  uint8_t digits[24];
  std::size_t n = 0;
  do {
    digits[sizeof digits - ++n] = static_cast<uint8_t>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  std::size_t length = n + (negative ? 1 : 0);
  std::size_t pad = width > 0 && static_cast<std::size_t>(width) > length ? static_cast<std::size_t>(width) - length : 0;
  if (!c.left && !c.zero) putBlanks(pad);
  if (negative) putBytes(reinterpret_cast<const uint8_t*>("-"), 1);
  if (!c.left && c.zero)
    for (std::size_t i = 0; i < pad; ++i) putBytes(reinterpret_cast<const uint8_t*>("0"), 1);
  putBytes(digits + sizeof digits - n, n);
  if (c.left) putBlanks(pad);
  count += length + pad;
}

// The text the format gives, written straight into the cells as
// writeBytes would write it; with glyphArguments, what the %s and %c
// conversions give as glyphs.
int writeDirect(const char* format, va_list args, bool glyphArguments) {
  std::size_t count = 0;
  const char* p = format;
  while (*p) {
    const char* literal = p;
    while (*p && *p != '%') ++p;
    putBytes(reinterpret_cast<const uint8_t*>(literal), static_cast<std::size_t>(p - literal));
    count += static_cast<std::size_t>(p - literal);
    if (!*p) break;
    Conversion c;
    // The result can be ignored because callers come here only after directFormat has accepted the
    // format.
    parseConversion(p + 1, c);
    p = c.end;
    int width = c.width;
    if (c.starWidth) {
      // a width given as a negative number is a '-' flag and its size
      width = va_arg(args, int);
      if (width < 0) {
        c.left = true;
        width = -width;
      }
    }
    switch (c.kind) {
      case '%':
        putBytes(reinterpret_cast<const uint8_t*>("%"), 1);
        ++count;
        break;
      case 's': {
        const char* text = va_arg(args, const char*);
        if (!text) text = "(null)";
        putPadded(reinterpret_cast<const uint8_t*>(text), std::strlen(text), c, width, glyphArguments, count);
        break;
      }
      case 'c': {
        uint8_t ch = static_cast<uint8_t>(va_arg(args, int));
        putPadded(&ch, 1, c, width, glyphArguments, count);
        break;
      }
      case 'd': {
        int value = va_arg(args, int);
        // Widening before negating keeps the lowest int correct: -2147483648 gives 2147483648,
        // which an int cannot hold.
        unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(static_cast<long long>(value))
                                                 : static_cast<unsigned long long>(value);
        putNumber(value < 0, magnitude, c, width, count);
        break;
      }
      // Only %u is left, as directFormat lets no other kind through.
      default:
        putNumber(false, va_arg(args, unsigned), c, width, count);
        break;
    }
  }
  return static_cast<int>(count);
}
}  // namespace

void writeBytes(const char* bytes, std::size_t length) {
  putBytes(reinterpret_cast<const uint8_t*>(bytes), length);
}

int writeText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (directFormat(format)) {
    int n = writeDirect(format, args, false);
    va_end(args);
    return n;
  }
  char small[512];
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) return 0;
  // n leaves out the terminator, so 511 characters are the most that fit here; longer text is
  // formatted again at its full size.
  if (static_cast<std::size_t>(n) < sizeof small) {
    writeBytes(small, static_cast<std::size_t>(n));
    return n;
  }
  std::vector<char> big(static_cast<std::size_t>(n) + 1);
  // The first vsnprintf used up the argument list, so it has to be started again.
  va_start(args, format);
  std::vsnprintf(big.data(), big.size(), format, args);
  va_end(args);
  writeBytes(big.data(), static_cast<std::size_t>(n));
  return n;
}

void writeGlyphs(const char* bytes, std::size_t length) {
  putBytes(reinterpret_cast<const uint8_t*>(bytes), length, true);
}

// Control bytes in the format itself still act as such; only what %s and %c insert is drawn as
// glyphs.
int writeBoardText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = 0;
  if (directFormat(format)) {
    n = writeDirect(format, args, true);
  } else {
    // Not a format of the screens: the whole text is taken as the board's.
    char text[512];
    n = std::vsnprintf(text, sizeof text, format, args);
    // vsnprintf returns the full length even when it cut the text, so the minimum keeps the write
    // within the 511 bytes stored.
    if (n > 0) writeGlyphs(text, std::min(static_cast<std::size_t>(n), sizeof text - 1));
  }
  va_end(args);
  return n < 0 ? 0 : n;
}

// Blanks take the current attribute, unlike resetConsole, which uses 0x07.
void clearScreen() {
  for (auto& row : console.cells)
    for (auto& cell : row) {
      cell[0] = ' ';
      cell[1] = console.attribute;
    }
  console.column = 1;
  console.row = 1;
}

// Includes the cursor's cell and leaves the cursor where it is.
void clearToLineEnd() {
  for (int c = console.column; c <= ScreenColumns; ++c) {
    console.cells[console.row - 1][c - 1][0] = ' ';
    console.cells[console.row - 1][c - 1][1] = console.attribute;
  }
}

// The corners are inclusive, and the buffer needs two bytes for each cell, row by row: 3 columns
// by 2 rows take 12. A bad rectangle returns false with the buffer untouched.
bool readCells(int left, int top, int right, int bottom, uint8_t* buffer) {
  if (!onScreen(left, top) || !onScreen(right, bottom) || left > right || top > bottom) return false;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      *buffer++ = console.cells[r - 1][c - 1][0];
      *buffer++ = console.cells[r - 1][c - 1][1];
    }
  return true;
}

// Takes the layout readCells produces. As the cursor plays no part, even the bottom right cell can
// be written without scrolling.
bool writeCells(int left, int top, int right, int bottom, const uint8_t* buffer) {
  if (!onScreen(left, top) || !onScreen(right, bottom) || left > right || top > bottom) return false;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      console.cells[r - 1][c - 1][0] = *buffer++;
      console.cells[r - 1][c - 1][1] = *buffer++;
    }
  return true;
}

// Blanks columns 6 to 74. Going from the bottom up leaves the cursor on the first of the rows,
// just behind the blanks.
void clearMessageLines(int first, int last) {
  for (int r = last; r >= first; --r) {
    moveCursor(6, r);
    putBlanks(69);
  }
}

// Blanks columns 2 to 78 of rows 16 to 20, ending with the cursor on row 16.
void clearEditorBlock() {
  for (int r = 20; r >= 16; --r) {
    moveCursor(2, r);
    putBlanks(77);
  }
}

void refreshScreen() { backendShow(); }

uint8_t cellChar(int column, int row) {
  return onScreen(column, row) ? console.cells[row - 1][column - 1][0] : 0;
}

uint8_t cellAttribute(int column, int row) {
  return onScreen(column, row) ? console.cells[row - 1][column - 1][1] : 0;
}

// Both ends are inclusive. The bytes are returned as stored, with a zero byte for each position
// off the screen.
std::string rowText(int row, int from, int to) {
  std::string text;
  for (int c = from; c <= to; ++c) text.push_back(static_cast<char>(cellChar(c, row)));
  return text;
}

// Replaces any earlier text and drops BEL characters from the new one.
void setClosingText(const std::string& text, bool isError) {
  console.closingText.clear();
  for (char ch : text)
    if (ch != '\a') console.closingText.push_back(ch);
  console.closingIsError = isError;
}
