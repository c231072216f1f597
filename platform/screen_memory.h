// The text screen's memory, as the PC's video adapter held it: 80x25 cells
// of a character byte and an attribute byte, and the cursor. The console
// writes it; a backend shows it on the terminal.
#pragma once
#include <cstdint>
#include <string>

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;

struct ConsoleState {
  // character byte and attribute byte of every cell
  uint8_t cells[ScreenRows][ScreenColumns][2];
  int column = 1;  // cursor column
  int row = 1;     // cursor row
  uint8_t attribute = 0x07;  // current attribute, taken by every write
  int bellsPending = 0;      // BEL characters written since the last update
  std::string closingText;   // printed on the normal terminal after the end
  bool closingIsError = false;  // closingText goes to stderr
};
extern ConsoleState console;
// Blank screen in 0x07, cursor at (1,1), nothing pending; so it is at start.
void resetConsole();
