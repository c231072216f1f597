#include "console/input.h"

#include "console/console.h"
#include "platform/events.h"

InputState input;

void resetInput() { input = InputState{}; }

namespace {
// Waits until the first queued event is a key; mouse events met on the way
// still update the button state.
void waitForKeyEvent() {
  for (;;) {
    if (keyQueued()) return;
    if (takeMouseEvent()) continue;
    refreshScreen();
    backendFetch(true);
  }
}
}  // namespace

KeyCode waitKey() {
  waitForKeyEvent();
  KeyCode k = platformState.events.front().key;
  platformState.events.pop_front();
  return k;
}

bool keyWaiting() {
  if (platformState.events.empty()) backendFetch(false);
  return keyQueued();
}

uint8_t readCharNoEcho() {
  if (input.pendingScan >= 0) {
    uint8_t scan = static_cast<uint8_t>(input.pendingScan);
    input.pendingScan = -1;
    return scan;
  }
  KeyCode k = waitKey();
  if (keyChar(k) == 0) input.pendingScan = keyScan(k);
  return keyChar(k);
}

const char* readLine(LineInput& record, bool refuseControls) {
  int count = 0;
  for (;;) {
    uint8_t ch = readCharNoEcho();
    if (ch == 0x0D) break;
    bool erase = ch == 0x08;
    if (ch == 0) {
      erase = readCharNoEcho() == keyScan(Key::Left);
      if (!erase) continue;
    }
    if (erase) {
      if (count > 0) {
        --count;
        writeText("\b \b");
      }
      continue;
    }
    if (refuseControls && ch == 0x03) {
      record.cancelled = true;
      break;
    }
    if (refuseControls && ch < 0x20) continue;
    if (count < record.maximum - 1) {
      record.text[count++] = static_cast<char>(ch);
      writeBytes(reinterpret_cast<const char*>(&ch), 1);
    }
  }
  record.text[count] = 0;
  record.count = static_cast<uint8_t>(count);
  return record.text;
}

int mouseReset() {
  input.mouse.present = backendMousePresent();
  input.mouse.pointerShown = false;
  return input.mouse.present ? 0xFFFF : 0;
}

void mouseShow() { input.mouse.pointerShown = true; }
void mouseHide() { input.mouse.pointerShown = false; }

int mouseRead(int& x, int& y) {
  if (platformState.events.empty()) backendFetch(false);
  if (takeMouseEvent() && platformState.mouseButtons) {
    // Buttons pressed together arrive as consecutive presses.
    while (!platformState.events.empty() && platformState.events.front().kind == InputEvent::ButtonDown)
      takeMouseEvent();
  }
  x = platformState.pointerX;
  y = platformState.pointerY;
  return platformState.mouseButtons;
}

void mouseMoveTo(int x, int y) {
  platformState.pointerX = x;
  platformState.pointerY = y;
}

void waitForInput() {
  mouseMoveTo(input.mouse.lastX, input.mouse.lastY);
  mouseShow();
  for (;;) {
    int x, y;
    int mouseButtons = mouseRead(x, y);
    input.mouse.left = mouseButtons & 1;
    input.mouse.right = (mouseButtons >> 1) & 1;
    if (input.mouse.left || input.mouse.right || keyWaiting()) return;
    // Nothing queued: block instead of spinning on the terminal.
    if (platformState.events.empty()) {
      refreshScreen();
      backendFetch(true);
    }
  }
}

namespace {
// A press acts once: the terminal reports the release only after the next
// file may already be waiting for input, and a held button must not save it too.
void consumeButtons() { platformState.mouseButtons = 0; }
}  // namespace

CycleInput takeCycleInput(bool hidePointerOnRight) {
  CycleInput in;
  input.savedCursor = {cursorColumn(), cursorRow()};
  mouseReset();
  if (!input.mouse.present) {
    in.key = waitKey();
    return in;
  }
  mouseShow();
  waitForInput();
  if (input.mouse.right) {
    if (hidePointerOnRight) mouseHide();
    in.key = Key::Esc;
    consumeButtons();
  } else if (input.mouse.left) {
    int x, y;
    mouseRead(x, y);
    input.mouse.lastX = x;
    input.mouse.lastY = y;
    in.click = true;
    in.column = x / 8 + 1;
    in.row = y / 8 + 1;
    mouseHide();
    consumeButtons();
  } else {
    in.key = waitKey();
  }
  return in;
}

KeyCode pauseForKey(KeyCode current) {
  mouseReset();
  if (!input.mouse.present) return waitKey();
  waitForInput();
  if (keyWaiting()) waitKey();  // the whole key, scan code included
  consumeButtons();
  return current;
}
