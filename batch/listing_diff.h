// What a dry run would change in a listing, as a unified diff for a sysop's
// terminal.
#pragma once
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"

// A unified diff (as diff -u writes it, 3 lines of context) of two listings
// taken as lines ending in LF; "" when the bytes are equal. Lines are compared
// as bytes; each is shown without its LF and without a CR directly before
// the LF, its code page 437 bytes in the charset (UTF-8: the glyphs the
// screen draws). The labels follow "--- " and "+++ ".
std::string unifiedListingDiff(const std::string& oldBytes, const std::string& newBytes,
                               const std::string& oldLabel, const std::string& newLabel,
                               Charset charset = Charset::Utf8);

// The same diff written as a pass goes: the old and new bytes of each piece
// of the listing are added in listing order, each block of whole lines
// compared on its own, and every hunk written once it is closed, so memory
// stays flat in the listing's length. A hunk longer than hunkLimit lines is
// cut into pieces without context at their ends (each applies by its line
// numbers, with no fuzz).
struct StreamedDiff {
  std::FILE* out = nullptr;  // where hunks go; null: appended to text
  std::string text;
  Charset charset = Charset::Utf8;
  // Lines as the listing holds them, CR and every other byte included, so
  // that the diff applies to the listing itself; the charset is not used.
  bool listingBytes = false;
  std::string oldLabel, newLabel;  // none: the caller writes the two label lines
  std::size_t hunkLimit = 1000;  // 0: never cut
  // the diff's own state
  struct HunkLine {
    char mark;
    std::string line;
  };
  std::string pendingOld, pendingNew;  // a block not yet ended on both sides
  int oldLine = 0, newLine = 0;        // lines of each side taken so far
  std::deque<std::string> before, gap;  // equal lines before a hunk, or after its context
  std::vector<HunkLine> hunk;
  int hunkOld = 0, hunkNew = 0;  // where the open hunk begins (0-based)
  int trailing = 0;              // equal lines the open hunk ends in
  bool open = false, cut = false;
  bool headed = false;  // a hunk was written
};
void addToDiff(StreamedDiff& diff, std::string_view oldBytes, std::string_view newBytes);
void finishDiff(StreamedDiff& diff);

