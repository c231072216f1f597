#include "console/ansi_sequence.h"

namespace {
constexpr uint8_t Esc = 0x1B;
constexpr uint8_t CtrlZ = 0x1A;

// ANSI colour numbers 0..7 as text-mode colour bits.
constexpr uint8_t ansiToVga[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Everything the console writes as it stands: glyphs, CR, LF and BS.
bool isPlainText(uint8_t b) { return b != Esc && b != CtrlZ && b != 0x07 && b != 0x09; }

// The parameters and final byte after ESC [; End when the bytes end first.
AnsiPiece readSequence(const unsigned char* bytes, std::size_t length, std::size_t& i) {
  AnsiPiece piece;
  piece.kind = AnsiPiece::Sequence;
  while (i < length && bytes[i] != CtrlZ) {
    uint8_t c = bytes[i];
    if (c >= '0' && c <= '9') {
      if (piece.count == 0) piece.count = 1;
      int& p = piece.params[piece.count - 1 < AnsiMaxParameters ? piece.count - 1 : AnsiMaxParameters - 1];
      if (p < 10000) p = p * 10 + (c - '0');
    } else if (c == ';') {
      if (piece.count == 0) piece.count = 1;
      if (piece.count < AnsiMaxParameters) ++piece.count;
    } else if (c == '?' || c == '=' || c == '>' || c == '<') {
      piece.privateMode = true;
    } else if (c >= 0x40 && c <= 0x7E) {
      break;
    }
    ++i;
  }
  if (i >= length || bytes[i] == CtrlZ) {
    i = length;  // the file ends inside a sequence
    return AnsiPiece{};
  }
  piece.final = bytes[i++];
  return piece;
}
}  // namespace

AnsiPiece nextAnsiPiece(const unsigned char* bytes, std::size_t length, std::size_t& at) {
  AnsiPiece piece;
  if (at >= length || bytes[at] == CtrlZ) return piece;
  uint8_t b = bytes[at];
  if (isPlainText(b)) {
    piece.kind = AnsiPiece::Text;
    piece.from = at;
    while (at < length && isPlainText(bytes[at])) ++at;
    piece.length = at - piece.from;
    return piece;
  }
  ++at;
  if (b == 0x07) piece.kind = AnsiPiece::Bell;
  else if (b == 0x09) piece.kind = AnsiPiece::Tab;
  else if (at >= length || bytes[at] != '[') piece.kind = AnsiPiece::LoneEscape;
  else return readSequence(bytes, length, ++at);
  return piece;
}

uint8_t ansiAttribute(const AnsiRendition& r) {
  uint8_t fg = r.reverse ? r.background : r.foreground;
  uint8_t bg = r.reverse ? r.foreground : r.background;
  return static_cast<uint8_t>((r.blink ? 0x80 : 0) | (bg << 4) | (r.bold ? 0x08 : 0) | fg);
}

void applyAnsiRendition(AnsiRendition& r, const int* params, int count) {
  if (count == 0) r = AnsiRendition{};
  for (int i = 0; i < count; ++i) {
    int p = params[i];
    if (p == 0) r = AnsiRendition{};
    else if (p == 1) r.bold = true;
    else if (p == 5) r.blink = true;
    else if (p == 7) r.reverse = true;
    else if (p >= 30 && p <= 37) r.foreground = ansiToVga[p - 30];
    else if (p >= 40 && p <= 47) r.background = ansiToVga[p - 40];
  }
}

int ansiCount(const AnsiPiece& piece) { return piece.count == 0 || piece.params[0] == 0 ? 1 : piece.params[0]; }
