/*
 * Takes pieces off the front of a line until nothing worth keeping lies past the width, and copies
 * each into the result.
 */
#include "description/wrap.h"

#include <algorithm>
#include <cstdint>

namespace {
bool frameOrBlank(char c) {
  uint8_t b = static_cast<uint8_t>(c);
  return b == ' ' || (b >= 0xB0 && b <= 0xDF) || b == 0xFE;
}
}  // namespace

bool beyondFrames(std::string_view text) { return !std::all_of(text.begin(), text.end(), frameOrBlank); }

std::vector<std::string> wrappedLine(std::string_view line, std::size_t width) {
  std::vector<std::string> pieces;
  std::string_view rest = line;
  while (rest.size() > width && beyondFrames(rest.substr(width))) {
    // a blank just past the width breaks as well as one within it
    std::size_t blank = rest.substr(0, width + 1).find_last_of(' ');
    // A break at a leading blank would yield an empty piece, so the line is cut at the width
    // instead.
    if (blank == std::string_view::npos || blank == 0) {
      pieces.emplace_back(rest.substr(0, width));
      rest.remove_prefix(width);
    } else {
      pieces.emplace_back(rest.substr(0, blank));
      // With width 5, "abcde fgh" breaks at blank 5 into "abcde" and "fgh".
      rest.remove_prefix(blank + 1);
    }
  }
  // Runs for an empty line too, so there is always at least one piece.
  pieces.emplace_back(rest.substr(0, width));
  return pieces;
}
