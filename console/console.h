// The 80x25 console: every operation on the screen memory, which is the
// truth of what the screen shows. Every position is 1-based: column 1..80,
// row 1..25.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/program_end.h"
#include "platform/screen_memory.h"

void moveCursor(int column, int row);
int cursorColumn();
int cursorRow();
void setAttribute(uint8_t attribute);
void setForeground(uint8_t colour);
int writeText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes bytes with the same rules as writeText, without formatting.
void writeBytes(const char* bytes, std::size_t length);
// Text from the board's files (area names, paths, listing names): as
// writeText, but every byte of a %s or %c argument is drawn as its glyph, so
// BEL, BS, LF and CR there ring, move or scroll nothing. The format's own
// bytes keep their meaning.
int writeBoardText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Every byte a glyph in a cell of its own.
void writeGlyphs(const char* bytes, std::size_t length);
void clearScreen();
void clearToLineEnd();
bool readCells(int left, int top, int right, int bottom, uint8_t* buffer);
bool writeCells(int left, int top, int right, int bottom, const uint8_t* buffer);
void clearMessageLines(int first, int last);
void clearEditorBlock();

// Brings the real terminal up to date; called before every wait.
void refreshScreen();

// Cell access for the screens and for tests.
uint8_t cellChar(int column, int row);
uint8_t cellAttribute(int column, int row);
// The characters of columns from..to of a row, as bytes.
std::string rowText(int row, int from = 1, int to = ScreenColumns);

// Remembers the text that must stay readable after the program has ended.
void setClosingText(const std::string& text, bool isError);
