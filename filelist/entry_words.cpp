/*
 * Merges a description with the board's segments by index: the last line holding text is found
 * once, and segments fill the lines behind it.
 */
#include "filelist/entry_words.h"

#include <cstring>

int lastLineWithText(const DescriptionText& words) {
  for (int i = DescriptionLines - 1; i >= 0; --i)
    if (words[i][0] != 0) return i;
  return -1;
}

std::string_view describedLine(const DescriptionText& words, int lastWithText, const ExtraInfo& extra, int index) {
  if (index <= lastWithText) return std::string_view(words[index], strnlen(words[index], DescriptionLineChars));
  std::size_t k = static_cast<std::size_t>(index - lastWithText - 1);
  return k < extra.lines.size() ? std::string_view(extra.lines[k]) : std::string_view();
}

void placeExtraInfo(const ExtraInfo& extra, DescriptionText& words) {
  int last = lastLineWithText(words);
  for (int i = last + 1; i < DescriptionLines; ++i) {
    std::string_view line = describedLine(words, last, extra, i);
    // Cleared whole because the copy below writes no terminator and old bytes may follow a leading
    // NUL.
    std::memset(words[i], 0, DescriptionLineBytes);
    if (!line.empty()) std::memcpy(words[i], line.data(), line.size());
  }
}
