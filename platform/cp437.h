// Code page 437 and Unicode: only the terminal backend converts.
#pragma once
#include <cstdint>

// The Unicode glyph of a code page 437 byte, IBM PC glyphs for 0x00..0x1F.
char32_t cp437ToUnicode(uint8_t byte);
// The code page 437 byte of a character, or -1 when there is none.
int unicodeToCp437(char32_t ch);
