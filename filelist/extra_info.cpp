// The board's upload and download segments of the old entry, carried into
// the DescriptionBuffer behind the edited description.
#include "filelist/extra_info.h"

#include <cstring>
#include <string_view>

#include "description/buffer.h"
#include "filelist/board_markers.h"
#include "filelist/list_format.h"
#include "filelist/pass_state.h"

namespace {
constexpr int ExtraLineMax = 43;  // characters an extra-information line receives

// The segment text that starts at `from`, into the target line; lines past
// the end of the buffer are not written.
void copySegment(std::string_view line, std::size_t from, int& target) {
  if (target < DescriptionLines) {
    char* out = description.DescriptionBuffer[target];
    std::size_t n = 0;
    while (from + n < line.size() && line[from + n] != SegmentStart && n < static_cast<std::size_t>(ExtraLineMax)) {
      out[n] = line[from + n];
      ++n;
    }
    std::memset(out + n, 0, DescriptionLineBytes - n);
  }
  ++target;
}

void collectFromLine(std::string_view line, int& target) {
  std::size_t at = line.find(UploadSegment);
  if (at != std::string_view::npos) copySegment(line, at + 1, target);

  // The count stands in the segment that holds the marker: the one its
  // nearest 0x02 to the left begins. Before the line's first 0x02 the words
  // are the description's own, which the editor has replaced.
  std::size_t firstSegment = line.find(SegmentStart);
  at = firstSegment == std::string_view::npos ? firstSegment : line.find(CountMarker, firstSegment);
  if (at != std::string_view::npos) copySegment(line, line.rfind(SegmentStart, at) + 1, target);

  at = line.find(RecordSegment);
  if (at != std::string_view::npos && line.find(LastMarker) != std::string_view::npos)
    copySegment(line, at + 1, target);
}
}  // namespace

void collectExtraInfo(Pass& pass) {
  int target = 0;
  for (int i = DescriptionLines - 1; i >= 0; --i)
    if (description.DescriptionBuffer[i][0] != 0) {
      target = i + 1;
      break;
    }
  for (;;) {
    std::string_view line(pass.listLine, pass.listLineLength);
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    collectFromLine(line, target);
    if (!nextLineIsContinuation(pass)) return;
    readListLine(pass);
  }
}
