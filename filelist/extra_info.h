// The board's upload and download information of the entry in hand.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "description/buffer.h"

struct Pass;

// The board's segments of an old entry, in the order met: what a Save
// carries over behind the description, each at most 43 characters.
struct ExtraInfo {
  std::vector<std::string> lines;
};

// Reads the entry's continuation lines and keeps the board's upload and
// download segments.
ExtraInfo collectExtraInfo(Pass& pass);
// Where the segments go: behind the last line of `words` that holds text,
// none past the last line of a description.
void placeExtraInfo(const ExtraInfo& extra, DescriptionText& words);
// Line `index` of `words` with `extra` placed so, without copying either.
std::string_view describedLine(const DescriptionText& words, int lastWithText, const ExtraInfo& extra, int index);
// The last line of `words` that holds text; -1 for none.
int lastLineWithText(const DescriptionText& words);
