#include "platform/keymap.h"

#include <cstring>

namespace {
// Scan codes of the US layout for the printable ASCII characters 0x20..0x7E.
uint8_t scanForPrintable(uint8_t ch) {
  static const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  static const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  static const uint8_t first[] = {0x02, 0x10, 0x1E, 0x2B};
  if (ch == ' ') return 0x39;
  for (int r = 0; r < 4; ++r) {
    const char* p = std::strchr(rows[r], ch);
    if (!p) p = std::strchr(shifted[r], ch);
    if (p && ch) {
      int index = static_cast<int>(p - (std::strchr(rows[r], ch) ? rows[r] : shifted[r]));
      return static_cast<uint8_t>(first[r] + index);
    }
  }
  return 0;
}
}  // namespace

KeyCode keyCodeForNamed(NamedKey key) {
  switch (key) {
    case NamedKey::F1: return Key::F1;
    case NamedKey::F2: return Key::F2;
    case NamedKey::F3: return Key::F3;
    case NamedKey::F4: return Key::F4;
    case NamedKey::F5: return Key::F5;
    case NamedKey::F6: return Key::F6;
    case NamedKey::F7: return Key::F7;
    case NamedKey::F8: return Key::F8;
    case NamedKey::F9: return Key::F9;
    case NamedKey::F10: return Key::F10;
    case NamedKey::F11: return Key::F11;
    case NamedKey::F12: return Key::F12;
    case NamedKey::Home: return Key::Home;
    case NamedKey::End: return Key::End;
    case NamedKey::Up: return Key::Up;
    case NamedKey::Down: return Key::Down;
    case NamedKey::Left: return Key::Left;
    case NamedKey::Right: return Key::Right;
    case NamedKey::PgUp: return Key::PgUp;
    case NamedKey::PgDn: return Key::PgDn;
    case NamedKey::Insert: return Key::Insert;
    case NamedKey::Delete: return Key::Delete;
    case NamedKey::Center: return Key::Center;
    case NamedKey::Backspace: return Key::Backspace;
    case NamedKey::Enter: return Key::Enter;
  }
  return Key::None;
}

KeyCode keyCodeForByte(uint8_t byte, bool terminalBackspaceIsCtrlH) {
  switch (byte) {
    case 0x1B: return Key::Esc;
    case 0x0D: return Key::Enter;  // LF is Ctrl+J, as on the PC keyboard
    case 0x09: return Key::Tab;
    case 0x7F: return Key::Backspace;
    case 0x08: return terminalBackspaceIsCtrlH ? Key::Backspace : Key::CtrlH;
    default: break;
  }
  if (byte >= 0x01 && byte <= 0x1A) {
    uint8_t scan = scanForPrintable(static_cast<uint8_t>(byte + 0x60));
    return static_cast<KeyCode>(scan << 8 | byte);
  }
  if (byte >= 0x20 && byte <= 0x7E) return static_cast<KeyCode>(scanForPrintable(byte) << 8 | byte);
  return byte;  // other code page 437 bytes: scan code 0
}
