// The board's upload and download segments of the old entry, carried over
// behind the description a Save writes.
#include "filelist/extra_info.h"

#include <cstring>
#include <string_view>

#include "filelist/board_markers.h"
#include "filelist/list_format.h"
#include "filelist/pass_state.h"

namespace {
constexpr int ExtraLineMax = 43;  // characters an extra-information line receives

// The segment text that starts at `from`, up to the next segment, 43
// characters or a NUL byte.
void takeSegment(std::string_view line, std::size_t from, ExtraInfo& extra) {
  std::size_t n = 0;
  while (from + n < line.size() && line[from + n] != SegmentStart && n < static_cast<std::size_t>(ExtraLineMax) &&
         line[from + n] != 0)
    ++n;
  extra.lines.emplace_back(line.substr(from, n));
}

void collectFromLine(std::string_view line, ExtraInfo& extra) {
  std::size_t at = line.find(UploadSegment);
  if (at != std::string_view::npos) takeSegment(line, at + 1, extra);

  // The count stands in the segment that holds the marker: the one its
  // nearest 0x02 to the left begins. Before the line's first 0x02 the words
  // are the description's own, which the editor has replaced.
  std::size_t firstSegment = line.find(SegmentStart);
  at = firstSegment == std::string_view::npos ? firstSegment : line.find(CountMarker, firstSegment);
  if (at != std::string_view::npos) takeSegment(line, line.rfind(SegmentStart, at) + 1, extra);

  at = line.find(RecordSegment);
  if (at != std::string_view::npos && line.find(LastMarker) != std::string_view::npos)
    takeSegment(line, at + 1, extra);
}
}  // namespace

ExtraInfo collectExtraInfo(Pass& pass) {
  ExtraInfo extra;
  for (;;) {
    std::string_view line(pass.listLine, pass.listLineLength);
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    collectFromLine(line, extra);
    if (!nextLineIsContinuation(pass)) return extra;
    readListLine(pass);
  }
}
