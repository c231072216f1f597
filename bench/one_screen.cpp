// Baseline for the start-up and memory rows: the least an ncurses program
// does to show one full 80x25 screen of code page 437 cells (character byte,
// attribute byte, as the driver dumps the first screen), and then exit.
// Usage: one_screen CELLS_FILE
#include <curses.h>

#include <clocale>
#include <cstdio>

#include "platform/cp437.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  unsigned char cells[25][80][2];
  FILE* f = std::fopen(argv[1], "rb");
  if (!f || std::fread(cells, 1, sizeof cells, f) != sizeof cells) return 1;
  std::fclose(f);
  std::setlocale(LC_CTYPE, "");
  initscr();
  raw();
  noecho();
  start_color();
  static const short colour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  // 16 foregrounds where the terminal has them, else 8 and bold
  const int foregrounds = COLORS >= 16 && COLOR_PAIRS > 128 ? 16 : 8;
  for (int fg = 0; fg < foregrounds; ++fg)
    for (int bg = 0; bg < 8; ++bg)
      init_pair(static_cast<short>(1 + fg * 8 + bg), static_cast<short>(colour[fg & 7] + (fg & 8)), colour[bg]);
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      unsigned char ch = cells[r][c][0], at = cells[r][c][1];
      int fg = at & 15;
      attr_t attrs = fg >= foregrounds ? A_BOLD : A_NORMAL;
      wchar_t wide[2] = {static_cast<wchar_t>(cp437ToUnicode(ch)), 0};
      cchar_t cell;
      setcchar(&cell, wide, attrs, static_cast<short>(1 + (fg % foregrounds) * 8 + ((at >> 4) & 7)), nullptr);
      mvadd_wch(r, c, &cell);
    }
  refresh();
  endwin();
  return 0;
}
