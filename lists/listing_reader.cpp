// Reading a listing for the exports: its lines as the pass reads them
// (filelist/listing_pieces.h), sorted into the listing's line classes by the
// pass's own rules.
#include <cerrno>
#include <climits>
#include <algorithm>
#include <chrono>
#include <cstring>

#include "filelist/board_markers.h"
#include "areas/area_file.h"
#include "filelist/list_format.h"
#include "filelist/pipe_continuation.h"
#include "lists/entries.h"
#include "platform/dosfs.h"

namespace {
constexpr int DescriptionColumnSpaces = 2;  // between the date and the description

// The next line as the pass reads it: a line longer than the pass's pieces
// is read as those pieces, each a line of its own.
bool readNextLine(ListingReader& reader) {
  if (!nextListingPiece(reader.pieces)) return false;
  const std::string& piece = reader.pieces.piece;
  reader.line.assign(piece, 0, piece.size() - (piece.back() == '\n' ? 1 : 0));
  ++reader.lineNumber;
  return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t skipBlanks(const std::string& line, std::size_t at) {
  while (at < line.size() && line[at] == ' ') ++at;
  return at;
}

// The size column: digits grouped by commas, then a blank. Any 64-bit
// length the pass can write is a size.
bool readSize(const std::string& line, std::size_t& at, unsigned long long& size) {
  std::size_t start = at;
  size = 0;
  int digits = 0;
  for (; at < line.size() && (isDigit(line[at]) || line[at] == ','); ++at) {
    if (line[at] == ',') continue;
    ++digits;
    if (__builtin_mul_overflow(size, 10ull, &size) || __builtin_add_overflow(size, line[at] - '0', &size)) return false;
  }
  return digits > 0 && line[start] != ',' && at < line.size() && line[at] == ' ';
}

int twoDigits(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// mm-dd-yy, then a blank or the end of the line.
bool readDate(const std::string& line, std::size_t& at, ListedEntry& entry) {
  if (line.size() - at < 8) return false;
  const char* p = line.data() + at;
  for (int i : {0, 1, 3, 4, 6, 7})
    if (!isDigit(p[i])) return false;
  if (p[2] != '-' || p[5] != '-') return false;
  if (line.size() - at > 8 && p[8] != ' ') return false;
  entry.month = twoDigits(p);
  entry.day = twoDigits(p + 3);
  entry.year = fullYear(twoDigits(p + 6));
  at += 8;
  return civilDayNumber(entry.year, entry.month, entry.day, entry.dayNumber);
}

// Name, size and date of an entry line; false when they are not there (a
// header or a row of hyphens the board shows as it stands).
bool readColumns(const std::string& line, ListedEntry& entry) {
  char token[FileNameMax + 1];
  upperFirstToken(line.data(), line.size(), token);
  entry.name = token;
  std::size_t at = line.find(' ');
  if (at == std::string::npos) return false;
  at = skipBlanks(line, at);
  if (!readSize(line, at, entry.size)) return false;
  at = skipBlanks(line, at);
  if (!readDate(line, at, entry)) return false;
  for (int i = 0; i < DescriptionColumnSpaces && at < line.size() && line[at] == ' '; ++i) ++at;
  entry.textStart = at;
  return true;
}

void dropTrailingBlanks(std::string& text) {
  std::size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
}

// The segments of a line that follow its first 0x02.
void addSegments(const std::string& line, std::size_t from, std::vector<std::string>& segments) {
  while (from != std::string::npos) {
    std::size_t next = line.find(SegmentStart, from + 1);
    std::string segment = line.substr(from + 1, next == std::string::npos ? std::string::npos : next - from - 1);
    dropTrailingBlanks(segment);
    if (!segment.empty()) segments.push_back(segment);
    from = next;
  }
}

// The '|' lines from the line in hand on, as the pass reads them: the
// entry's own when every line of the run has its '|', else comments.
void takePipeRun(ListingReader& reader, std::vector<std::string>& segments) {
  std::vector<std::string> run;
  bool belongs = true;
  for (; reader.lineInHand; reader.lineInHand = readNextLine(reader)) {
    int column = continuationColumn(reader.line);
    if (column == 0) break;
    belongs = belongs && reader.line[column - 1] == '|';
    if (belongs) run.emplace_back(pipeLineText(reader.line));
  }
  if (!belongs) return;
  for (std::string& text : run)
    if (!text.empty()) segments.push_back(std::move(text));
}

// The entry line in hand and the continuation lines under it.
void takeEntry(ListingReader& reader, ListedEntry& entry) {
  entry.line = reader.lineNumber;
  entry.segments.clear();
  std::size_t separator = reader.line.find(SegmentStart);
  entry.firstLine = reader.line.substr(0, separator);
  dropTrailingBlanks(entry.firstLine);
  if (entry.textStart > entry.firstLine.size()) entry.textStart = entry.firstLine.size();
  addSegments(reader.line, separator, entry.segments);
  reader.lineInHand = readNextLine(reader);
  takePipeRun(reader, entry.segments);
  for (; reader.lineInHand; reader.lineInHand = readNextLine(reader)) {
    if (reader.line.empty() || reader.line[0] != SegmentStart) return;
    addSegments(reader.line, 0, entry.segments);
  }
}
}  // namespace

bool readExportArea(int number, const std::string& displayPath, ExportArea& area, std::string& error) {
  AreaRecord record = readArea(number);
  area = ExportArea{};
  area.number = number;
  area.name = record.name;
  area.cdRom = record.cdRom;
  area.downloadPath = record.downloadPath;
  if (record.downloadPathTooLong) {
    error = "the download path is longer than " + std::to_string(DownloadPathMax) + " characters";
    return false;
  }
  std::string backup;
  if (!formListingNames(area.cdRom, area.downloadPath.c_str(), displayPath.c_str(), std::to_string(number).c_str(),
                        area.listing, backup)) {
    error = "the display path of the configuration is too long for a listing name";
    return false;
  }
  return true;
}

bool openListing(const ExportArea& area, ListingReader& reader, std::string& error) {
  closeListing(reader);
  reader = ListingReader{};
  errno = ENOENT;  // a drive that is not mapped gives no name to open
  std::string host = hostPath(area.listing);
  reader.file = host.empty() ? nullptr : std::fopen(host.c_str(), "rbe");
  if (!reader.file) {
    error = std::strerror(errno);
    return false;
  }
  openListingPieces(reader.pieces, fileno(reader.file), LLONG_MAX);
  return true;
}

void closeListing(ListingReader& reader) {
  if (reader.file) std::fclose(reader.file);
  reader.file = nullptr;
}

bool isSingleFileName(const std::string& name) {
  return !name.empty() && name[0] != '.' && name.find_first_of("\\/:") == std::string::npos;
}

bool listingReadFailed(const ListingReader& reader) { return reader.file && reader.pieces.failed; }

bool nextListedEntry(ListingReader& reader, ListedEntry& entry) {
  for (;;) {
    if (!reader.lineInHand && !readNextLine(reader)) return false;
    reader.lineInHand = false;
    if (classifyLine(reader.line.data(), reader.line.size()) != EntryLine) continue;
    if (!readColumns(reader.line, entry)) continue;
    takeEntry(reader, entry);
    return true;
  }
}

bool civilDayNumber(int year, int month, int day, long long& days) {
  using namespace std::chrono;
  year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                      std::chrono::day{static_cast<unsigned>(day)}};
  if (!date.ok()) return false;
  days = sys_days{date}.time_since_epoch().count();
  return true;
}

int fullYear(int twoDigits) { return twoDigits >= 80 ? 1900 + twoDigits : 2000 + twoDigits; }

std::string groupedNumber(ByteTotal value) {
  std::string digits, out;
  do digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
  while ((value /= 10) != 0);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}
