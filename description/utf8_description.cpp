#include "description/utf8_description.h"

#include <cstdint>

#include "platform/cp437.h"

namespace {
// The next character of well-formed UTF-8 at `at`, which moves past it; -1
// for a malformed, overlong or surrogate sequence.
long nextCharacter(std::string_view bytes, std::size_t& at) {
  auto byte = [&](std::size_t i) { return static_cast<uint8_t>(bytes[i]); };
  uint8_t lead = byte(at);
  int extra = lead < 0x80 ? 0 : lead >= 0xC2 && lead <= 0xDF ? 1 : (lead & 0xF0) == 0xE0 ? 2 : lead >= 0xF0 && lead <= 0xF4 ? 3 : -1;
  if (extra < 0 || at + extra >= bytes.size()) return -1;
  long ch = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return -1;
    ch = (ch << 6) | (byte(at + k) & 0x3F);
  }
  static constexpr long Least[] = {0, 0x80, 0x800, 0x10000};
  if (ch < Least[extra] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return -1;
  at += extra + 1;
  return ch;
}
}  // namespace

bool cp437FromUtf8(std::string_view bytes, std::string& cp437) {
  std::string out;
  out.reserve(bytes.size());
  bool multiByte = false;
  for (std::size_t at = 0; at < bytes.size();) {
    long ch = nextCharacter(bytes, at);
    if (ch < 0) return false;
    if (ch < 0x80) {
      out += static_cast<char>(ch);
      continue;
    }
    multiByte = true;
    if (ch == 0xFEFF) continue;  // the byte-order mark
    int byte = unicodeToCp437(static_cast<char32_t>(ch));
    // the glyphs of the control bytes have no form a listing can hold
    if (byte < 0x20 || byte == 0x7F) return false;
    out += static_cast<char>(byte);
  }
  if (!multiByte) return false;
  cp437 = std::move(out);
  return true;
}
