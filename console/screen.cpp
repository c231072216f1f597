#include "console/screen.h"

#include "console/console.h"

// Placeholder until the screen pictures are drawn.
void showScreen(int) {
  setAttribute(0x3F);
  clearScreen();
  moveCursor(33, 8);
}

void drawScreenPicture(const unsigned char*, std::size_t) {}
