// Code page 437 and Unicode: only the terminal backend converts.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The Unicode glyph of a code page 437 byte, IBM PC glyphs for 0x00..0x1F.
char32_t cp437ToUnicode(uint8_t byte);
// The code page 437 byte of a character, or -1 when there is none.
int unicodeToCp437(char32_t ch);

// How code page 437 text reaches a terminal or a file: as UTF-8 glyphs, as
// its own bytes (controls excepted), or as plain ASCII stand-ins.
enum class Charset { Utf8, Cp437, Ascii };
// Utf8 when the environment's locale (LC_ALL, LC_CTYPE, LANG) is UTF-8, else
// Cp437; the process's own locale is left as it is.
Charset localeCharset();
// "utf8", "cp437" or "ascii" (any letter case, "utf-8" too); false otherwise.
bool charsetNamed(const std::string& name, Charset& charset);

// The ASCII stand-in of a byte: itself for printable ASCII, '-' '|' '+' for
// frame lines, '#' for blocks, '<' '>' '^' 'v' for arrows and triangles, '*'
// for the faces, blanks for 0x00 and 0xFF, '?' for the rest.
char cp437ToAscii(uint8_t byte);
// The VT100 alternate-character key of a frame or block glyph ('q' a
// horizontal line, 'l' the upper left corner, 'a' the checkerboard, '0' the
// block, ...), double lines as single ones; 0 for every other byte.
char cp437LineDrawingKey(uint8_t byte);
// The bytes in the charset. No byte becomes a terminal control: in Cp437 the
// bytes below 0x20 and 0x7F take their ASCII stand-ins.
std::string cp437ToCharset(std::string_view bytes, Charset charset);
// Code page 437 bytes as UTF-8 text of their screen glyphs (0x00..0x1F as
// the IBM PC glyphs, 0x7F as the house).
std::string cp437ToUtf8(std::string_view bytes);
