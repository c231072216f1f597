// ANSI.SYS text taken apart: the one reader of escape sequences, for the
// screen pictures and for anything else drawn the way the console drew a
// typed file.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int AnsiMaxParameters = 16;

// One piece of the text, from the byte at `at` on.
struct AnsiPiece {
  enum Kind {
    Text,        // bytes `from`..`from + length` the console writes as they stand: glyphs, CR, LF, BS
    Bell,        // 0x07
    Tab,         // 0x09
    LoneEscape,  // an ESC not followed by '[': its glyph; the byte after it is read as usual
    Sequence,    // ESC [ parameters final
    End,         // Ctrl-Z, the end of the bytes, or the bytes end inside a sequence
  } kind = End;
  std::size_t from = 0, length = 0;
  uint8_t final = 0;
  int params[AnsiMaxParameters] = {};
  int count = 0;             // parameters given
  bool privateMode = false;  // ESC[?7h and its kin
};
// The piece at `at`, which moves past it.
AnsiPiece nextAnsiPiece(const unsigned char* bytes, std::size_t length, std::size_t& at);

// The driver's graphic rendition and the text-mode attribute it gives.
struct AnsiRendition {
  uint8_t foreground = 7;  // colour 0..7
  uint8_t background = 0;  // colour 0..7
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};
uint8_t ansiAttribute(const AnsiRendition& rendition);
// ESC [ ... m
void applyAnsiRendition(AnsiRendition& rendition, const int* params, int count);
// The counted moves: a missing or zero count moves by one.
int ansiCount(const AnsiPiece& piece);
