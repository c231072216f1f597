// Turning what a terminal delivers into 16-bit key codes (US layout).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keycodes.h"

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

// Escape sequences the terminal description does not name, given as the
// bytes after their ESC: descriptions know one spelling of a key while
// terminals send several, and the keypad's application mode is often missing.

// How many of the bytes that followed an ESC belong to its sequence; -1 while
// the sequence is incomplete. 0 when another ESC follows at once: the first
// ESC is then a key by itself (two Escs sent together).
int escapeSequenceLength(std::string_view afterEsc);
// The key a whole sequence stands for: Esc for a lone ESC, Key::None for a
// sequence the program has no use for (Ctrl+arrows, Alt+letter, ...).
KeyCode keyCodeForSequence(std::string_view afterEsc);
// The keypad's application-mode sequences (ESC O p for 0, ...), which a
// terminal description may claim for Home, End, PgUp or PgDn.
std::vector<std::string> keypadSequences();

// The keys that end the program from the notice a too small window shows:
// Esc, F10, q (either case) and Ctrl+C.
bool endsFromSmallWindow(KeyCode key);
