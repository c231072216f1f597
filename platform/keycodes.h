// 16-bit key codes: scan code in the high byte, character in the low byte.
#pragma once
#include <cstdint>

using KeyCode = uint16_t;

namespace Key {
constexpr KeyCode None = 0x0000;
constexpr KeyCode Esc = 0x011B;
constexpr KeyCode Backspace = 0x0E08;
// Shares character 0x08 with Backspace; only the scan code, 0x23 against 0x0E, tells them apart,
// so compare the whole code.
constexpr KeyCode CtrlH = 0x2308;
constexpr KeyCode Tab = 0x0F09;
constexpr KeyCode Enter = 0x1C0D;
// From here on the low byte is 0: keyChar cannot tell these keys apart.
constexpr KeyCode F1 = 0x3B00;
constexpr KeyCode F2 = 0x3C00;
constexpr KeyCode F3 = 0x3D00;
constexpr KeyCode F4 = 0x3E00;
constexpr KeyCode F5 = 0x3F00;
constexpr KeyCode F6 = 0x4000;
constexpr KeyCode F7 = 0x4100;
constexpr KeyCode F8 = 0x4200;
constexpr KeyCode F9 = 0x4300;
constexpr KeyCode F10 = 0x4400;
// Not F10 + 0x0100: the even steps from F1 end at F10, so F11 and F12 cannot be computed from F1.
constexpr KeyCode F11 = 0x8500;
constexpr KeyCode F12 = 0x8600;
constexpr KeyCode Home = 0x4700;
constexpr KeyCode Up = 0x4800;
constexpr KeyCode PgUp = 0x4900;
constexpr KeyCode Left = 0x4B00;
constexpr KeyCode Center = 0x4C00;
constexpr KeyCode Right = 0x4D00;
constexpr KeyCode End = 0x4F00;
constexpr KeyCode Down = 0x5000;
constexpr KeyCode PgDn = 0x5100;
constexpr KeyCode Insert = 0x5200;
constexpr KeyCode Delete = 0x5300;
}  // namespace Key

// Enter, 0x1C0D, splits into character 0x0D and scan code 0x1C.
inline uint8_t keyChar(KeyCode k) { return static_cast<uint8_t>(k & 0xFF); }
inline uint8_t keyScan(KeyCode k) { return static_cast<uint8_t>(k >> 8); }
