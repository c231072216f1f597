#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/events.h"

ConsoleState console;

void resetConsole() {
  console = ConsoleState{};
  for (auto& row : console.cells)
    for (auto& cell : row) {
      cell[0] = ' ';
      cell[1] = 0x07;
    }
}

namespace {
struct ConsoleInit {
  ConsoleInit() { resetConsole(); }
} consoleInit;

bool onScreen(int column, int row) {
  return column >= 1 && column <= ScreenColumns && row >= 1 && row <= ScreenRows;
}

void scrollUp() {
  std::memmove(console.cells[0], console.cells[1], sizeof(console.cells[0]) * (ScreenRows - 1));
  for (auto& cell : console.cells[ScreenRows - 1]) {
    cell[0] = ' ';
    cell[1] = console.attribute;
  }
}

void putByte(uint8_t ch) {
  switch (ch) {
    case 0x07:
      ++console.bellsPending;
      return;
    case 0x08:
      if (console.column > 1) --console.column;
      return;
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

void moveCursor(int column, int row) {
  if (!onScreen(column, row)) return;
  console.column = column;
  console.row = row;
}

int cursorColumn() { return console.column; }
int cursorRow() { return console.row; }

void setAttribute(uint8_t attribute) { console.attribute = attribute; }

void setForeground(uint8_t colour) {
  console.attribute = static_cast<uint8_t>((console.attribute & 0x70) | (colour & 0x8F));
}

void writeBytes(const char* bytes, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) putByte(static_cast<uint8_t>(bytes[i]));
}

int writeText(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) return 0;
  if (static_cast<std::size_t>(n) < sizeof small) {
    writeBytes(small, static_cast<std::size_t>(n));
    return n;
  }
  std::vector<char> big(static_cast<std::size_t>(n) + 1);
  va_start(args, format);
  std::vsnprintf(big.data(), big.size(), format, args);
  va_end(args);
  writeBytes(big.data(), static_cast<std::size_t>(n));
  return n;
}

void clearScreen() {
  for (auto& row : console.cells)
    for (auto& cell : row) {
      cell[0] = ' ';
      cell[1] = console.attribute;
    }
  console.column = 1;
  console.row = 1;
}

void clearToLineEnd() {
  for (int c = console.column; c <= ScreenColumns; ++c) {
    console.cells[console.row - 1][c - 1][0] = ' ';
    console.cells[console.row - 1][c - 1][1] = console.attribute;
  }
}

bool readCells(int left, int top, int right, int bottom, uint8_t* buffer) {
  if (!onScreen(left, top) || !onScreen(right, bottom) || left > right || top > bottom) return false;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      *buffer++ = console.cells[r - 1][c - 1][0];
      *buffer++ = console.cells[r - 1][c - 1][1];
    }
  return true;
}

bool writeCells(int left, int top, int right, int bottom, const uint8_t* buffer) {
  if (!onScreen(left, top) || !onScreen(right, bottom) || left > right || top > bottom) return false;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      console.cells[r - 1][c - 1][0] = *buffer++;
      console.cells[r - 1][c - 1][1] = *buffer++;
    }
  return true;
}

void clearMessageLines(int first, int last) {
  for (int r = last; r >= first; --r) {
    moveCursor(6, r);
    writeText("%69s", "");
  }
}

void clearEditorBlock() {
  for (int r = 20; r >= 16; --r) {
    moveCursor(2, r);
    writeText("%77s", "");
  }
}

void refreshScreen() { backendShow(); }

uint8_t cellChar(int column, int row) {
  return onScreen(column, row) ? console.cells[row - 1][column - 1][0] : 0;
}

uint8_t cellAttribute(int column, int row) {
  return onScreen(column, row) ? console.cells[row - 1][column - 1][1] : 0;
}

std::string rowText(int row, int from, int to) {
  std::string text;
  for (int c = from; c <= to; ++c) text.push_back(static_cast<char>(cellChar(c, row)));
  return text;
}

void endProgram(int status) { throw ProgramEnd{status}; }

void setClosingText(const std::string& text, bool isError) {
  console.closingText.clear();
  for (char ch : text)
    if (ch != '\a') console.closingText.push_back(ch);
  console.closingIsError = isError;
}
