// The words a regenerated entry is written from: the description's lines
// and the board's segments carried over behind them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "description/buffer.h"

// The board's segments of an old entry, in the order met: what a Save
// carries over behind the description, each at most 43 characters.
struct ExtraInfo {
  std::vector<std::string> lines;
};

// The last line of `words` that holds text; -1 for none.
int lastLineWithText(const DescriptionText& words);
// Line `index` of `words` with `extra` behind the last line that holds
// text, none past the last line of a description; nothing is copied.
std::string_view describedLine(const DescriptionText& words, int lastWithText, const ExtraInfo& extra, int index);
// The same placed into `words` itself.
void placeExtraInfo(const ExtraInfo& extra, DescriptionText& words);
