// Turning what a terminal delivers into 16-bit key codes (US layout).
#pragma once
#include <cstdint>

#include "console/keycodes.h"

// Keys that a terminal names rather than types.
enum class NamedKey {
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Home, End, Up, Down, Left, Right, PgUp, PgDn, Insert, Delete, Center,
  Backspace, Enter,
};

KeyCode keyCodeForNamed(NamedKey key);
// A byte typed on the keyboard: ASCII with its scan code, control characters
// as their Ctrl+letter codes; other code page 437 bytes with scan code 0.
// terminalBackspaceIsCtrlH: the terminal's backspace key sends 0x08, so 0x08
// is Backspace rather than Ctrl+H.
KeyCode keyCodeForByte(uint8_t byte, bool terminalBackspaceIsCtrlH);
