/*
 * Sorts a description's bytes in one pass: a NUL ends it at once as Binary, while control bytes
 * are counted and the first letter or digit is remembered for the verdict after the loop.
 */
#include "description/description_worth.h"

#include <cstdint>

namespace {
// Letters of code page 437 too: the accented ones and the Greek.
bool letterOrDigit(uint8_t b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= 0x80 && b <= 0xA5) ||
         (b >= 0xE0 && b <= 0xEB);
}

// Line ends and tabs are a text file's own.
bool controlByte(uint8_t b) { return (b < 0x20 && b != '\r' && b != '\n' && b != '\t') || b == 0x7F; }
}  // namespace

DescriptionWorth descriptionWorth(std::string_view bytes) {
  std::string_view loaded = bytes.substr(0, bytes.find('\x1A'));
  std::size_t controls = 0;
  bool words = false;
  for (char c : loaded) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b == 0) return DescriptionWorth::Binary;
    controls += controlByte(b);
    words = words || letterOrDigit(b);
  }
  // Exactly a quarter still passes: 2 control bytes in 8 give 8 > 8, which is false, while 3 give
  // 12 > 8 and Binary. Empty input compares 0 > 0 and ends as NoText.
  if (controls * 4 > loaded.size()) return DescriptionWorth::Binary;
  return words ? DescriptionWorth::Text : DescriptionWorth::NoText;
}

const char* worthText(DescriptionWorth worth) {
  switch (worth) {
    case DescriptionWorth::Text: return "";
    case DescriptionWorth::NoText: return "holds no text";
    case DescriptionWorth::Binary: return "looks binary";
  }
  return "";
}
