/*
 * Puts the picture down first, then writes the area figures over it at fixed positions.
 */
#include "areas/screen_fields.h"

#include "areas/area_file.h"
#include "console/console.h"
#include "console/screen.h"

void showScreen(int screen) {
  showScreenPicture(screen);
  setAttribute(0x3F);
  if (screen == 1) {
    moveCursor(25, 8);
    // Zero-padded, so 7 areas show as 1-007; the count further down pads with spaces.
    writeText("1-%03d", static_cast<int>(areas.AreaCount));
    moveCursor(69, 17);
    writeText("%3s", areas.AreaNumberText);
  }
  moveCursor(69, 12);
  writeText("%3d", static_cast<int>(areas.AreaCount));
  moveCursor(33, 8);
}
