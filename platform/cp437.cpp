#include "platform/cp437.h"

#include <langinfo.h>
#include <locale.h>

#include "platform/ascii.h"

namespace {
// Indexed by the byte itself. Entry 0 is a blank, so a zero byte shows as a space.
constexpr char32_t low[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
// Indexed by the byte less 0x80: 0x80 is the first entry, 0x00C7.
constexpr char32_t high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// 0xB0..0xDF: the shades, frame pieces and blocks, as VT100 alternate
// characters; the frames with double lines have no such set of their own.
constexpr char lineDrawing[] = "aaaxuuukkuxkjjjk" "mvwtqnttmlvwtqnv" "vwwmmllnnjl00000";
// One key for each of the 48 bytes 0xB0 to 0xDF, plus the closing zero; a key lost or added in the
// string stops the build.
static_assert(sizeof lineDrawing == 0x30 + 1);

// Three bytes are enough for every character in the tables; there is no form for characters above
// 0xFFFF. The house, 0x2302, becomes E2 8C 82.
void appendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

bool isUtf8Name(const char* name) { return equalNoCase(name, "UTF-8") || equalNoCase(name, "UTF8"); }
}  // namespace

char32_t cp437ToUnicode(uint8_t byte) {
  if (byte < 0x20) return low[byte];
  if (byte == 0x7F) return 0x2302;
  if (byte >= 0x80) return high[byte - 0x80];
  return byte;
}

// Control characters give -1, since the low bytes are matched by their glyphs: 0x0A has no byte,
// while the section sign 0x00A7 gives 0x15.
int unicodeToCp437(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return static_cast<int>(ch);
  for (int b = 0x80; b < 0x100; ++b)
    if (high[b - 0x80] == ch) return b;
  if (ch == 0x2302) return 0x7F;
  for (int b = 1; b < 0x20; ++b)
    if (low[b] == ch) return b;
  return -1;
}

Charset localeCharset() {
  locale_t environment = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  // The environment can name a locale that is not installed; that counts as Cp437.
  if (environment == static_cast<locale_t>(0)) return Charset::Cp437;
  // The codeset name belongs to the locale object, so it is compared before that is freed.
  bool utf8 = isUtf8Name(nl_langinfo_l(CODESET, environment));
  freelocale(environment);
  return utf8 ? Charset::Utf8 : Charset::Cp437;
}

// An unknown name leaves charset as it was.
bool charsetNamed(const std::string& name, Charset& charset) {
  if (isUtf8Name(name.c_str())) charset = Charset::Utf8;
  else if (equalNoCase(name.c_str(), "cp437")) charset = Charset::Cp437;
  else if (equalNoCase(name.c_str(), "ascii")) charset = Charset::Ascii;
  else return false;
  return true;
}

char cp437LineDrawingKey(uint8_t byte) {
  // The small square lies outside the range of the table and shares the key of the blocks.
  if (byte == 0xFE) return '0';
  return byte >= 0xB0 && byte <= 0xDF ? lineDrawing[byte - 0xB0] : 0;
}

char cp437ToAscii(uint8_t byte) {
  if (byte >= 0x20 && byte < 0x7F) return static_cast<char>(byte);
  // The key decides first: 0xC4 has 'q' and becomes '-', 0xDB has '0' and becomes '#', and corners
  // and junctions fall to '+'. Case 0 means no key, not the character '0', and goes on to the
  // second switch.
  switch (cp437LineDrawingKey(byte)) {
    case 0: break;
    case 'q': return '-';
    case 'x': return '|';
    case 'a': case '0': return '#';
    default: return '+';
  }
  switch (byte) {
    case 0x00: case 0xFF: return ' ';
    case 0x01: case 0x02: return '*';
    case 0x10: case 0x1A: return '>';
    case 0x11: case 0x1B: return '<';
    case 0x18: case 0x1E: return '^';
    case 0x19: case 0x1F: return 'v';
    default: return '?';
  }
}

std::string cp437ToCharset(std::string_view bytes, Charset charset) {
  std::string out;
  out.reserve(bytes.size());
  for (char b : bytes) {
    // Where char is signed, bytes from 0x80 up would be negative and miss the range tests and
    // table indexes.
    uint8_t byte = static_cast<uint8_t>(b);
    if (charset == Charset::Utf8) appendUtf8(out, cp437ToUnicode(byte));
    else if (charset == Charset::Ascii || byte < 0x20 || byte == 0x7F) out += cp437ToAscii(byte);
    else out += b;
  }
  return out;
}

std::string cp437ToUtf8(std::string_view bytes) { return cp437ToCharset(bytes, Charset::Utf8); }
