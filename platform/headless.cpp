/*
 * Tests queue input in platformState.events beforehand; backendFetch adds nothing to it, so a
 * blocking fetch on an empty queue throws ScriptExhausted instead of hanging.
 */
#include "platform/headless.h"

#include "platform/events.h"
#include "platform/keymap.h"
#include "platform/program_end.h"
#include "platform/screen_memory.h"
#include "platform/signals.h"

HeadlessState headless;

void scriptKey(KeyCode key) {
  InputEvent e;
  e.kind = InputEvent::KeyPress;
  e.key = key;
  platformState.events.push_back(e);
}

void scriptKeys(std::initializer_list<KeyCode> keys) {
  for (KeyCode k : keys) scriptKey(k);
}

void scriptText(const std::string& text) {
  for (char ch : text) scriptKey(keyCodeForByte(static_cast<uint8_t>(ch), false));
}

void scriptClick(int column, int row, int button) {
  InputEvent e;
  // Cells count from 1 and span 8 units: column 80, row 25 gives x 632, y 192.
  e.x = (column - 1) * 8;
  e.y = (row - 1) * 8;
  // Button 3 queues left down, right down, left up, right up, so both are held at once in between.
  for (int bit : {1, 2}) {
    if (!(button & bit)) continue;
    e.button = bit;
    e.kind = InputEvent::ButtonDown;
    platformState.events.push_back(e);
  }
  for (int bit : {1, 2}) {
    if (!(button & bit)) continue;
    e.button = bit;
    e.kind = InputEvent::ButtonUp;
    platformState.events.push_back(e);
  }
}

void backendFetch(bool block) {
  if (stopRequested()) endProgram(1);
  if (block && platformState.events.empty()) throw ScriptExhausted();
}

void backendShow() {
  ++headless.updates;
  // However many bells are pending, one update counts one.
  if (console.bellsPending) ++headless.bells;
  console.bellsPending = 0;
}

bool backendMousePresent() { return headless.mousePresent; }
