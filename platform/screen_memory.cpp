#include "platform/screen_memory.h"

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
// Blank from the start, as the adapter's memory was once the mode was set;
// in this file so that it runs after console is constructed.
struct ScreenMemoryInit {
  ScreenMemoryInit() { resetConsole(); }
} screenMemoryInit;
}  // namespace
