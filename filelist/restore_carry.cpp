#include "filelist/restore_carry.h"

#include <set>

#include "filelist/file_facts.h"
#include "filelist/list_format.h"
#include "filelist/pass_state.h"
#include "platform/dosfs.h"

namespace {
// Each line of the bytes, line end included, in order.
template <typename Visit>
void forEachLine(std::string_view bytes, Visit visit) {
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find('\n', at);
    end = end == std::string_view::npos ? bytes.size() : end + 1;
    visit(bytes.substr(at, end - at));
    at = end;
  }
}

std::string entryName(std::string_view line) {
  char token[FileNameMax + 1];
  upperFirstToken(line.data(), line.size(), token);
  return token;
}

std::set<std::string> entryNames(std::string_view bytes) {
  std::set<std::string> names;
  forEachLine(bytes, [&](std::string_view line) {
    if (classifyLine(line.data(), line.size()) == EntryLine) names.insert(entryName(line));
  });
  return names;
}
}  // namespace

CarriedUploads uploadsSince(const std::string& downloadPath, std::string_view current, std::string_view generation) {
  CarriedUploads carried;
  std::set<std::string> kept = entryNames(generation);
  bool taking = false;  // the entry in hand is carried, its continuation lines too
  forEachLine(current, [&](std::string_view line) {
    LineClass kind = classifyLine(line.data(), line.size());
    if (kind == ContinuationLine) {
      if (taking) carried.bytes.append(line);
      return;
    }
    taking = false;
    if (kind != EntryLine) return;
    std::string name = entryName(line);
    ListedFile file = lookUpListedFile(listedFilePath(downloadPath, name.c_str()));
    // a file the directory could not tell of for a shortage keeps its entry
    if (kept.count(name) || !(file.plain || file.unknown)) return;
    taking = true;
    kept.insert(name);  // a name listed twice is carried once
    carried.names.push_back(name);
    carried.bytes.append(line);
  });
  if (!carried.bytes.empty() && carried.bytes.back() != '\n') carried.bytes += "\r\n";
  return carried;
}

std::string withUploads(std::string generation, const CarriedUploads& uploads) {
  if (uploads.bytes.empty()) return generation;
  std::size_t end = generation.size();
  std::size_t eof = generation.find('\x1a');
  if (eof != std::string::npos) end = eof;  // what follows a Ctrl-Z is no listing
  std::string head = generation.substr(0, end);
  if (!head.empty() && head.back() != '\n') head += "\r\n";
  return head + uploads.bytes + generation.substr(end);
}
