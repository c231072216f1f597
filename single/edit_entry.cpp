// --edit: the pass's editor on one listed entry, loaded with the words the
// listing holds for it, so that a file without a description file can be
// described on the screen too.
#include "single/edit_entry.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "filelist/board_markers.h"
#include "description/editor.h"
#include "filelist/entry_step.h"
#include "filelist/file_facts.h"
#include "filelist/list_format.h"
#include "platform/keycodes.h"

namespace {
constexpr long LookAhead = 1 << 16;  // more than the continuation lines of any entry

// A segment the board wrote, which a save carries over by itself.
bool boardSegment(std::string_view segment) {
  return segment.rfind("Uploaded By: ", 0) == 0 || segment.find(" times downloaded") != std::string_view::npos ||
         segment.rfind("\xFE Downloads: ", 0) == 0;
}

// The entry's text: its first line from the description column on, and the
// continuation lines below it, read without moving the pass's place.
std::string entryText(const EntryInHand& entry) {
  std::string_view first(entry.firstLine, entry.firstLineLength);
  std::size_t column = ownTextColumn(entry.firstLine, entry.firstLineLength);
  if (column == 0) column = std::min<std::size_t>(first.size(), 33);
  std::string text(first.substr(column));
  std::string after = bytesAfter(entry, LookAhead);
  for (std::size_t at = 0; at < after.size() && after[at] == SegmentStart;) {
    std::size_t end = after.find('\n', at);
    if (end == std::string::npos) end = after.size();
    text += '\n';
    text.append(after, at, end - at);
    at = end + 1;
  }
  return text;
}

std::string fileLine(const EntryInHand& entry) {
  char line[64];
  std::snprintf(line, sizeof line, "%-12s%9s  %02u-%02u-%s ", entry.name, entry.facts.sizeText, entry.facts.month % 100,
                entry.facts.day % 100, entry.facts.yearText);
  return line;
}
}  // namespace

std::string listedWords(const EntryInHand& entry) {
  std::string text = entryText(entry), words;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find_first_of("\x02\n", at);
    if (end == std::string::npos) end = text.size();
    std::string segment = text.substr(at, end - at);
    segment.erase(std::remove(segment.begin(), segment.end(), '\r'), segment.end());
    if (!segment.empty() && !boardSegment(segment)) words += (words.empty() ? "" : "\n") + segment;
    at = end + 1;
  }
  return words;
}

EditEnd editListedEntry(const EntryInHand& entry) {
  KeyCode key = editGivenWords(entry.name, fileLine(entry), entry.archivePath, listedWords(entry));
  return key == Key::F2 ? EditEnd::Saved : EditEnd::Left;
}
