// The segments the board adds to an entry (who uploaded it, how often it
// was downloaded), told apart from the description by the markers the
// pass carries them by.
#include <string_view>

#include "filelist/board_markers.h"
#include "lists/entries.h"

namespace {
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The number at the start of `text` after blanks; -1 when there is none.
long long leadingNumber(std::string_view text) {
  text = trimmed(text);
  long long value = -1;
  for (std::size_t i = 0; i < text.size() && i < 18 && text[i] >= '0' && text[i] <= '9'; ++i)
    value = (value < 0 ? 0 : value * 10) + (text[i] - '0');
  return value;
}

// mm-dd-yy at the start of `text`, as an ISO 8601 date; empty otherwise.
std::string isoDate(std::string_view text) {
  text = trimmed(text);
  if (text.size() < 8 || text[2] != '-' || text[5] != '-') return "";
  int parts[3];
  for (int i = 0; i < 3; ++i) {
    char a = text[i * 3], b = text[i * 3 + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return "";
    parts[i] = (a - '0') * 10 + (b - '0');
  }
  long long days;
  int year = fullYear(parts[2]);
  if (!civilDayNumber(year, parts[0], parts[1], days)) return "";
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", year, parts[0], parts[1]);
  return out;
}

// True when the segment is one the board added; its facts go to `extras`.
bool takeBoardSegment(std::string_view segment, EntryExtras& extras) {
  if (segment.substr(0, UploadMarker.size()) == UploadMarker) {
    extras.uploader = std::string(trimmed(segment.substr(UploadMarker.size())));
    return true;
  }
  std::size_t last = segment.find(LastMarker);
  if (segment.substr(0, RecordMarker.size()) == RecordMarker && last != std::string_view::npos) {
    long long count = leadingNumber(segment.substr(RecordMarker.size()));
    if (count >= 0) extras.downloads = count;
    extras.lastDownload = isoDate(segment.substr(last + LastMarker.size()));
    return true;
  }
  std::size_t marker = segment.find(CountMarker);
  if (marker != std::string_view::npos) {
    long long count = leadingNumber(segment.substr(0, marker));
    if (count >= 0 && extras.downloads < 0) extras.downloads = count;
    return true;
  }
  return false;
}
}  // namespace

EntryExtras entryExtras(const ListedEntry& entry) {
  EntryExtras extras;
  std::string first = entry.firstLine.substr(entry.textStart);
  if (!first.empty()) extras.description.push_back(first);
  for (const std::string& segment : entry.segments)
    if (!takeBoardSegment(segment, extras)) extras.description.push_back(segment);
  return extras;
}
