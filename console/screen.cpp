#include "console/screen.h"

#include <cstdio>
#include <vector>

#include "console/console.h"
#include "console/input.h"
#include "console/keyhelp.h"
#include "platform/dosfs.h"

// The default pictures, compiled in from screens/*.scr.
extern const unsigned char defaultScreen1[];
extern const unsigned long defaultScreen1Size;
extern const unsigned char defaultScreen2[];
extern const unsigned long defaultScreen2Size;

namespace {
// The whole file, or false when it is missing or cannot be read; the sysop's
// own picture then gives way to the built-in one without a word.
bool readPictureFile(const char* name, std::vector<unsigned char>& bytes) {
  if (!isPlainFile(name)) return false;
  FILE* file = dosOpenRead(name);
  if (!file) return false;
  unsigned char chunk[8192];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return !failed;
}

void drawPicture(int screen) {
  std::vector<unsigned char> bytes;
  if (readPictureFile(screen == 1 ? "qfileid1.scr" : "qfileid2.scr", bytes)) {
    drawScreenPicture(bytes.data(), bytes.size());
  } else if (screen == 1) {
    drawScreenPicture(defaultScreen1, defaultScreen1Size);
  } else {
    drawScreenPicture(defaultScreen2, defaultScreen2Size);
  }
}

void drawMouseTargets(int screen) {
  setAttribute(0x70);
  if (screen == 1) {
    moveCursor(63, 13);
    writeText("%c", 24);
    moveCursor(63, 14);
    writeText("%c", 30);
    moveCursor(63, 16);
    writeText("%c", 31);
    moveCursor(63, 17);
    writeText("%c", 25);
  } else {
    moveCursor(42, 15);
    writeText("%c", 24);
    moveCursor(44, 15);
    writeText("%c", 25);
    moveCursor(46, 15);
    writeText("%c", 27);
    moveCursor(48, 15);
    writeText("%c", 26);
    moveCursor(66, 15);
    writeText("Exit");
    moveCursor(71, 15);
    writeText("Save");
  }
}
}  // namespace

void showScreenPicture(int screen) {
  // The help description colour, bright white on cyan; the picture draws in
  // colours of its own and leaves this one current.
  setAttribute(0x3F);
  mouseReset();
  mouseHide();
  drawPicture(screen);
  if (input.mouse.present) drawMouseTargets(screen);

  setAttribute(0x31);
  moveCursor(50, 8);
  writeText("F1 ");
  setAttribute(0x3F);
  writeText("- Help On Keys!");
  keyHelpLine.entryIndex = 0;
}
