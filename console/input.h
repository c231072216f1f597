// Keyboard and mouse operations, the input cycle of the two interactive
// screens and the pause for a key.
#pragma once
#include <cstdint>

#include "platform/keycodes.h"

struct MouseState {
  bool present = false;  // the last reset found a mouse
  int left = 0;          // left button pressed at the last poll
  int right = 0;         // right button pressed at the last poll
  int lastX = 0;         // pixel position of the last left click
  int lastY = 0;
  bool pointerShown = false;  // nothing to draw on a terminal; kept as state
};

struct SavedCursor {
  int column = 1;
  int row = 1;
};

struct LineInput {
  uint8_t maximum = 0;  // at most maximum - 1 characters are accepted
  uint8_t count = 0;    // characters read
  bool cancelled = false;  // Ctrl-C ended the line (only where controls are refused)
  char text[256] = {};
};

struct InputState {
  MouseState mouse;
  SavedCursor savedCursor;  // cursor at the start of the current input cycle
  int pendingScan = -1;     // scan code still owed by readCharNoEcho, or -1
};
extern InputState input;
void resetInput();

KeyCode waitKey();
bool keyWaiting();
uint8_t readCharNoEcho();
// refuseControls: bytes below 0x20 other than Enter and Backspace are
// neither echoed nor stored (an answer that goes into a file of lines).
const char* readLine(LineInput& record, bool refuseControls = false);

int mouseReset();
void mouseShow();
void mouseHide();
int mouseRead(int& x, int& y);
void mouseMoveTo(int x, int y);
void waitForInput();

// One input cycle: SavedCursor recorded, mouse reset and probed, then a key or
// a click. A right button gives Esc; a left button gives `click` set with the
// clicked cell, for the screen to map through its targets.
struct CycleInput {
  KeyCode key = 0;
  bool click = false;
  int column = 0, row = 0;
};
CycleInput takeCycleInput(bool hidePointerOnRight);

// The pause after an area pass: with a mouse a button or a key ends it and the
// key is discarded, leaving `current`; without one the key read is returned.
KeyCode pauseForKey(KeyCode current);
