#include "areas/area_screen.h"

#include "console/input.h"
#include "console/keycodes.h"
#include "console/screen.h"

// Placeholder: waits for Esc.
void AreaSelectionScreen() {
  showScreen(1);
  while (waitKey() != Key::Esc) {
  }
}
