// Letter case of ASCII letters only: names on the board are code page 437
// bytes, and no locale may change what a byte means.
#pragma once
#include <string>

inline char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

inline std::string upperAscii(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) c = upperAscii(c);
  return upper;
}

inline bool equalNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (upperAscii(*a) != upperAscii(*b)) return false;
    if (*a == 0) return true;
  }
}
