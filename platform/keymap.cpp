/*
 * Turns terminal input into codes with the scan code in the high byte and the character in the low
 * byte. Plain bytes go through keyCodeForByte, which finds the scan code by position in the
 * keyboard rows. After an ESC, escapeSequenceLength tells how many bytes belong to the sequence,
 * and keyCodeForSequence looks up exactly those bytes in one table, which keypadSequences reads
 * too. No state is kept here, so the caller holds the bytes that have arrived so far.
 */
#include "platform/keymap.h"

#include <cstring>

namespace {
struct SequenceKey {
  std::string_view afterEsc;
  KeyCode key;
  bool keypad;  // the keypad in application mode, Num Lock on
};

// Keypad keys carry the BIOS codes of the keypad: scan code of the key, and
// the character it types with Num Lock on.
constexpr SequenceKey sequenceKeys[] = {
    {"Op", 0x5230, true}, {"Oq", 0x4F31, true}, {"Or", 0x5032, true}, {"Os", 0x5133, true},
    {"Ot", 0x4B34, true}, {"Ou", 0x4C35, true}, {"Ov", 0x4D36, true}, {"Ow", 0x4737, true},
    {"Ox", 0x4838, true}, {"Oy", 0x4939, true}, {"On", 0x532E, true}, {"OM", Key::Enter, true},
    {"Ok", 0x4E2B, true}, {"Om", 0x4A2D, true}, {"Oj", 0x372A, true}, {"Oo", 0x352F, true},
    // the cursor pad, and the keypad with Num Lock off
    {"[A", Key::Up, false}, {"OA", Key::Up, false}, {"[B", Key::Down, false}, {"OB", Key::Down, false},
    {"[C", Key::Right, false}, {"OC", Key::Right, false}, {"[D", Key::Left, false}, {"OD", Key::Left, false},
    {"[E", Key::Center, false}, {"OE", Key::Center, false}, {"[G", Key::Center, false},
    {"[H", Key::Home, false}, {"OH", Key::Home, false}, {"[1~", Key::Home, false}, {"[7~", Key::Home, false},
    {"[F", Key::End, false}, {"OF", Key::End, false}, {"[4~", Key::End, false}, {"[8~", Key::End, false},
    {"[5~", Key::PgUp, false}, {"[6~", Key::PgDn, false}, {"[2~", Key::Insert, false},
    {"[3~", Key::Delete, false},
    // function keys
    {"OP", Key::F1, false}, {"OQ", Key::F2, false}, {"OR", Key::F3, false}, {"OS", Key::F4, false},
    {"[11~", Key::F1, false}, {"[12~", Key::F2, false}, {"[13~", Key::F3, false}, {"[14~", Key::F4, false},
    {"[[A", Key::F1, false}, {"[[B", Key::F2, false}, {"[[C", Key::F3, false}, {"[[D", Key::F4, false},
    {"[[E", Key::F5, false}, {"[15~", Key::F5, false}, {"[17~", Key::F6, false}, {"[18~", Key::F7, false},
    {"[19~", Key::F8, false}, {"[20~", Key::F9, false}, {"[21~", Key::F10, false}, {"[23~", Key::F11, false},
    {"[24~", Key::F12, false},
};

// Longer runs are no sequence a keyboard sends.
constexpr std::size_t SequenceMax = 32;

// Scan codes of the US layout for the printable ASCII characters 0x20..0x7E.
uint8_t scanForPrintable(uint8_t ch) {
  // Scan codes run on without gaps along a row, so each row needs just its first code. A key must
  // stand at the same index in both tables, since the shifted character shares its scan code.
  static const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  static const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  static const uint8_t first[] = {0x02, 0x10, 0x1E, 0x2B};
  if (ch == ' ') return 0x39;
  for (int r = 0; r < 4; ++r) {
    const char* p = std::strchr(rows[r], ch);
    if (!p) p = std::strchr(shifted[r], ch);
    // strchr finds the terminating NUL when asked for 0, so a zero character is ruled out here.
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
  // Reached for a value outside the enumeration.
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
  // A control byte plus 0x60 is its lower-case letter, whose scan code it takes. Ctrl+C is 0x03,
  // so 'c' at index 3 of the last row gives 0x2B + 3 = 0x2E and the code 0x2E03. Enter, Tab and
  // 0x08 lie in this range too and must be handled before it.
  if (byte >= 0x01 && byte <= 0x1A) {
    uint8_t scan = scanForPrintable(static_cast<uint8_t>(byte + 0x60));
    return static_cast<KeyCode>(scan << 8 | byte);
  }
  if (byte >= 0x20 && byte <= 0x7E) return static_cast<KeyCode>(scanForPrintable(byte) << 8 | byte);
  return byte;  // other code page 437 bytes: scan code 0
}

// An empty view is incomplete here, yet a lone Esc to keyCodeForSequence: the caller decides how
// long to wait for more. "[5~x" gives 3, because '5' is a parameter and '~' ends the sequence,
// leaving x for the next key. The "[[" form is tested before the loop, which would take its second
// bracket for the final byte and return 2.
int escapeSequenceLength(std::string_view afterEsc) {
  if (afterEsc.empty()) return -1;
  unsigned char first = static_cast<unsigned char>(afterEsc[0]);
  if (first == 0x1B) return 0;
  if (first != '[' && first != 'O') return 1;  // Alt+key
  // A console function key: ESC [ [ and one letter.
  if (afterEsc.size() >= 2 && afterEsc.substr(0, 2) == "[[") return afterEsc.size() >= 3 ? 3 : -1;
  // Parameters and intermediates up to the final byte; an ESC begins the next key.
  for (std::size_t i = 1; i < afterEsc.size() && i < SequenceMax; ++i) {
    unsigned char c = static_cast<unsigned char>(afterEsc[i]);
    // The ESC itself is not counted: "[1" followed by ESC gives 2.
    if (c == 0x1B) return static_cast<int>(i);
    if (c < 0x20 || c > 0x3F) return static_cast<int>(i + 1);
  }
  // At 32 bytes without an end the run is cut off, so a caller does not wait for a final byte
  // forever.
  return afterEsc.size() >= SequenceMax ? static_cast<int>(SequenceMax) : -1;
}

// Matches the whole view, so it must be cut to the length escapeSequenceLength gave; one trailing
// byte makes it Key::None.
KeyCode keyCodeForSequence(std::string_view afterEsc) {
  if (afterEsc.empty()) return Key::Esc;
  for (const SequenceKey& s : sequenceKeys)
    if (s.afterEsc == afterEsc) return s.key;
  return Key::None;
}

std::vector<std::string> keypadSequences() {
  std::vector<std::string> list;
  for (const SequenceKey& s : sequenceKeys)
    if (s.keypad) {
      // The table leaves out the leading ESC, which is put back here.
      std::string sequence(1, '\033');  // appended, not "\033" + ...: GCC 12 warns falsely there
      sequence += s.afterEsc;
      list.push_back(sequence);
    }
  return list;
}

bool endsFromSmallWindow(KeyCode key) {
  uint8_t ch = keyChar(key);
  // q is compared by character alone, whatever its scan code; Ctrl+C is compared as the full code
  // a typed 0x03 yields.
  return key == Key::Esc || key == Key::F10 || ch == 'q' || ch == 'Q' || key == keyCodeForByte(0x03, false);
}
