/*
 * Measures and reads the description lines that go on under a listing entry behind a '|'. The
 * column test feeds a scan that walks line by line from just after the entry and either gives a
 * length or leaves the question open. Text in memory gets one scan; for a file the scan starts
 * over on the longer text after each chunk, until it decides or the limit is reached.
 */
#include "filelist/pipe_continuation.h"

#include <unistd.h>

#include <algorithm>
#include <string>

namespace {
constexpr int FirstColumn = 30, LastColumn = 34;
constexpr std::size_t LookAheadChunk = 4096;
constexpr std::size_t LongestLookAhead = 1 << 20;  // a longer run stays comments
}  // namespace

int continuationColumn(std::string_view line) {
  std::size_t blanks = line.find_first_not_of(' ');
  if (blanks == std::string_view::npos || line[blanks] == '\r' || line[blanks] == '\n') return 0;
  int column = static_cast<int>(blanks) + 1;
  // 29 blanks put the first character at column 30, the lowest taken; 34 blanks give 35 and so 0.
  return column >= FirstColumn && column <= LastColumn ? column : 0;
}

namespace {
struct PipeRun {
  std::size_t length = 0;  // bytes of a run that belongs; 0 for none
  bool decided = true;     // false while the run reaches the end of what was read
};

PipeRun scanPipeRun(std::string_view ahead, bool complete) {
  std::size_t runEnd = 0;
  while (runEnd < ahead.size()) {
    std::size_t lineEnd = ahead.find('\n', runEnd);
    bool lastLine = lineEnd == std::string_view::npos;
    std::string_view line = ahead.substr(runEnd, lastLine ? std::string_view::npos : lineEnd - runEnd);
    int column = continuationColumn(line);
    if (column == 0) {
      // a cut line of blanks may still reach the column
      if (lastLine && !complete && line.find_first_not_of(' ') == std::string_view::npos) return {0, false};
      break;
    }
    // One line at the column without a '|' cancels the lines already counted too; a line that
    // begins elsewhere only ends the run.
    if (line[column - 1] != '|') return {};
    if (lastLine && !complete) return {0, false};
    runEnd = lastLine ? ahead.size() : lineEnd + 1;
  }
  // The line after these, not read yet, could still extend the run or cancel it.
  if (runEnd == ahead.size() && !complete) return {0, false};
  return {runEnd, true};
}
}  // namespace

std::size_t pipeRunLength(std::string_view ahead, bool complete) { return scanPipeRun(ahead, complete).length; }

std::size_t pipeRunLengthOf(FILE* file, long long from, long long end) {
  if (!file) return 0;
  std::string ahead;
  char chunk[LookAheadChunk];
  for (long long at = from;;) {
    bool complete = at >= end;
    if (!complete) {
      std::size_t want = static_cast<std::size_t>(std::min<long long>(sizeof chunk, end - at));
      ssize_t got = pread(fileno(file), chunk, want, at);
      // A read error counts as the end of the file, so the scan decides on what was read before
      // it.
      complete = got <= 0;
      if (got > 0) {
        at += got;
        ahead.append(chunk, static_cast<std::size_t>(got));
      }
    }
    // Nothing is read past a Ctrl-Z.
    std::size_t stop = ahead.find('\x1A');
    if (stop != std::string::npos) {
      ahead.resize(stop);
      complete = true;
    }
    PipeRun run = scanPipeRun(ahead, complete);
    if (run.decided) return run.length;
    if (ahead.size() >= LongestLookAhead) return 0;
  }
}

std::string_view pipeLineText(std::string_view line) {
  std::size_t bar = line.find('|');
  if (bar == std::string_view::npos) return {};
  std::string_view text = line.substr(bar + 1);
  std::size_t first = text.find_first_not_of(" \r\n");
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(" \r\n");
  return text.substr(first, last - first + 1);
}
