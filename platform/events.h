// The input the terminal (or a test script) delivers, in arrival order, and
// the few things a backend does for the console. Two backends implement the
// backend functions: platform/terminal.cpp (ncursesw) and platform/headless.cpp.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "platform/keycodes.h"

struct InputEvent {
  enum Kind : uint8_t { KeyPress, ButtonDown, ButtonUp };
  Kind kind = KeyPress;
  KeyCode key = 0;
  int button = 0;  // 1 left, 2 right
  int x = 0, y = 0;  // pointer position in pixels, 8 per cell
};

struct PlatformState {
  std::deque<InputEvent> events;  // not yet taken by the program
  int mouseButtons = 0;               // bit 0 left, bit 1 right: pressed now
  int pointerX = 0, pointerY = 0;  // pixel position of the last mouse event
};
extern PlatformState platformState;
void resetPlatformState();

// Takes the first event if it is a mouse event and applies it to the button
// state; returns whether one was taken.
bool takeMouseEvent();
// True when the first queued event is a key.
bool keyQueued();

// --- implemented by the backend ---
// Moves arrived input into platformState.events; with block, waits until at
// least one event is queued.
void backendFetch(bool block);
// Brings the terminal up to date with the console cells.
void backendShow();
// True when the terminal reports mouse events.
bool backendMousePresent();
