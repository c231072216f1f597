#include "single/foreign_list.h"

#include <cctype>
#include <set>

#include "platform/ascii.h"

namespace {
// The list's lines, CR and what follows a Ctrl-Z dropped.
std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : bytes) {
    if (c == 0x1A) break;
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

std::size_t skipBlanks(const std::string& line, std::size_t at) {
  while (at < line.size() && blank(line[at])) ++at;
  return at;
}

std::size_t tokenEnd(const std::string& line, std::size_t at) {
  while (at < line.size() && !blank(line[at])) ++at;
  return at;
}

std::string trimmedEnd(std::string text) {
  while (!text.empty() && blank(text.back())) text.pop_back();
  return text;
}

bool isDigits(const std::string& text, bool commas) {
  if (text.empty()) return false;
  for (char c : text)
    if (!(c >= '0' && c <= '9') && !(commas && c == ',')) return false;
  return true;
}

// mm-dd-yy, mm/dd/yy, mm-dd-yyyy and the like.
bool isDate(const std::string& text) {
  if (text.size() < 8 || text.size() > 10) return false;
  int digits = 0, separators = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') ++digits;
    else if (c == '-' || c == '/' || c == '.') ++separators;
    else return false;
  }
  return separators == 2 && digits >= 6;
}

// What follows the blanks of a continuation line: the words, a leading
// '|' or '+' and one blank after it taken away; false for no continuation.
bool continuationWords(const std::string& line, bool marksOnly, std::string& words) {
  if (line.empty() || !blank(line[0])) return false;
  std::size_t at = skipBlanks(line, 0);
  bool marked = at < line.size() && (line[at] == '|' || line[at] == '+');
  if (marksOnly && !marked) return false;
  if (marked) {
    ++at;
    if (at < line.size() && line[at] == ' ') ++at;
  }
  words = trimmedEnd(line.substr(at));
  return true;
}

// The name of an entry line and where its words begin; false for a line
// that names no file.
bool entryStart(const std::string& line, std::string& name, std::size_t& wordsAt) {
  if (line.empty() || blank(line[0]) || line[0] == '-') return false;
  if (line[0] == '"') {
    std::size_t close = line.find('"', 1);
    if (close == std::string::npos || close == 1) return false;
    name = line.substr(1, close - 1);
    wordsAt = skipBlanks(line, close + 1);
    return true;
  }
  std::size_t end = tokenEnd(line, 0);
  name = line.substr(0, end);
  wordsAt = skipBlanks(line, end);
  return true;
}

// The PCBoard columns after the name: size and date; false when they are not.
bool pcBoardColumns(const std::string& line, std::size_t at, std::size_t& wordsAt) {
  std::size_t sizeEnd = tokenEnd(line, at);
  std::string size = line.substr(at, sizeEnd - at);
  std::size_t dateAt = skipBlanks(line, sizeEnd);
  std::size_t dateEnd = tokenEnd(line, dateAt);
  if (!isDigits(size, true) || !isDate(line.substr(dateAt, dateEnd - dateAt))) return false;
  wordsAt = skipBlanks(line, dateEnd);
  return true;
}

struct Collector {
  std::vector<ForeignEntry> entries;
  std::set<std::string> seen;
  bool open = false;  // the last entry takes continuation lines

  void start(const std::string& name, const std::string& words) {
    std::string upper = upperAscii(name);
    open = seen.insert(upper).second;
    if (open) entries.push_back({upper, trimmedEnd(words)});
  }
  void more(const std::string& words) {
    if (open) entries.back().words += "\n" + words;
  }
};

void readLine(Collector& c, const std::string& line, ForeignFormat format) {
  std::string name, words;
  std::size_t at = 0;
  if (format == ForeignFormat::DescriptIon) {
    std::string kept = line.substr(0, line.find('\x04'));  // what follows 0x04 is another program's
    if (entryStart(kept, name, at)) c.start(name, kept.substr(at));
    return;
  }
  if (continuationWords(line, format == ForeignFormat::PcBoard, words)) {
    c.more(words);
    return;
  }
  if (!entryStart(line, name, at)) {
    c.open = false;  // a comment or an empty line ends the entry
    return;
  }
  if (format == ForeignFormat::PcBoard && !pcBoardColumns(line, at, at)) {
    c.open = false;  // a directory or a heading in the name column
    return;
  }
  c.start(name, line.substr(at));
}
}  // namespace

ForeignFormat foreignFormatNamed(const std::string& name) {
  std::string lower = name;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (lower == "files.bbs") return ForeignFormat::FilesBbs;
  if (lower == "pcboard") return ForeignFormat::PcBoard;
  if (lower == "descript.ion") return ForeignFormat::DescriptIon;
  return ForeignFormat::Unknown;
}

const char* foreignFormatName(ForeignFormat format) {
  switch (format) {
    case ForeignFormat::FilesBbs: return "files.bbs";
    case ForeignFormat::PcBoard: return "pcboard";
    case ForeignFormat::DescriptIon: return "descript.ion";
    case ForeignFormat::Unknown: break;
  }
  return "unknown";
}

ForeignFormat detectForeignFormat(const std::string& bytes) {
  int entries = 0, pcBoard = 0, wideGap = 0, shortNames = 0, quoted = 0, continued = 0, ctrlD = 0;
  bool belowEntry = false;  // blanks before the first entry begin a heading, not a continuation
  for (const std::string& line : linesOf(bytes)) {
    std::string name, words;
    std::size_t at = 0;
    if (line.find('\x04') != std::string::npos) ++ctrlD;
    if (continuationWords(line, false, words)) {
      if (belowEntry && !words.empty()) ++continued;
      continue;
    }
    belowEntry = entryStart(line, name, at);
    if (!belowEntry || at >= line.size()) continue;
    ++entries;
    if (line[0] == '"') ++quoted;
    std::size_t nameEnd = line[0] == '"' ? name.size() + 2 : name.size();
    if (pcBoardColumns(line, at, at)) ++pcBoard;
    if (at - nameEnd >= 2) ++wideGap;
    if (name.size() < 12) ++shortNames;
  }
  if (entries == 0) return ForeignFormat::Unknown;
  if (pcBoard * 2 > entries) return ForeignFormat::PcBoard;
  // Another program's data after 0x04, or long names in quotes: only that list has them.
  if (ctrlD > 0 || quoted > 0) return ForeignFormat::DescriptIon;
  // Names in a column of their own, or words going on below them.
  if (wideGap > 0 || continued > 0) return ForeignFormat::FilesBbs;
  // One blank after every name, short ones too: no column was lined up.
  if (shortNames > 0 && pcBoard == 0) return ForeignFormat::DescriptIon;
  return ForeignFormat::Unknown;
}

std::vector<ForeignEntry> readForeignList(const std::string& bytes, ForeignFormat format) {
  Collector c;
  for (const std::string& line : linesOf(bytes)) readLine(c, line, format);
  return std::move(c.entries);
}
