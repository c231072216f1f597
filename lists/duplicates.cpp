// Files the board lists more than once: the same name in several entries,
// or, by content, the same bytes under different names. Only files whose
// sizes collide are read, each once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>

#include "lists/list_writer.h"
#include "platform/dosfs.h"

namespace {
struct Mention {
  std::string name;       // the entry's file name, upper-cased
  std::size_t area = 0;   // index into the areas read
  unsigned line = 0;
  long long length = 0;   // by content: the file's length on the disk
  std::string host;       // by content: its host path once it is a candidate
  uint32_t crc = 0;
};

std::array<uint32_t, 256> crcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

// CRC-32 of a file (the polynomial of zip archives); false when it cannot
// be read as a regular file.
bool fileCrc(const std::string& host, const std::array<uint32_t, 256>& table, uint32_t& crc) {
  int fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  uint32_t c = 0xFFFFFFFFu;
  unsigned char chunk[1 << 16];
  for (ssize_t got; ok && (got = read(fd, chunk, sizeof chunk)) != 0;) {
    if (got < 0) {
      ok = errno == EINTR;
      continue;
    }
    for (ssize_t i = 0; i < got; ++i) c = table[(c ^ chunk[i]) & 0xFF] ^ (c >> 8);
  }
  close(fd);
  crc = c ^ 0xFFFFFFFFu;
  return ok;
}

// Every entry of the chosen areas; false when a listing could not be read.
bool readMentions(const ExportBoard& board, bool byContent, std::vector<ExportArea>& areas,
                  std::vector<Mention>& mentions) {
  bool allRead = true;
  for (int number : board.areas) {
    ExportArea area;
    std::string error;
    ListingReader reader;
    bool opened = readExportArea(number, board.displayPath, area, error) && openListing(area, reader, error);
    if (!opened) {
      std::fprintf(stderr, "rezevori: area %d %s: cannot read %s: %s\n", number, glyphText(area.name).c_str(),
                   glyphText(area.listing).c_str(), error.c_str());
      allRead = false;
      continue;
    }
    areas.push_back(area);
    ListedEntry entry;
    while (nextListedEntry(reader, entry)) {
      Mention m;
      m.name = entry.name;
      m.area = areas.size() - 1;
      m.line = entry.line;
      if (byContent) {
        if (!isSingleFileName(entry.name)) continue;
        ListedFile file = lookUpListedFile(area.downloadPath + entry.name);
        if (!file.plain || file.length == 0) continue;  // empty files are all alike
        m.length = file.length;
      }
      mentions.push_back(std::move(m));
    }
    if (listingReadFailed(reader)) allRead = false;
    closeListing(reader);
  }
  return allRead;
}

std::string whereListed(const std::vector<ExportArea>& areas, const Mention& m) {
  const ExportArea& a = areas[m.area];
  return joined({"area ", std::to_string(a.number), " ", glyphText(a.name), ", ", glyphText(a.listing), " line ",
                 std::to_string(m.line)});
}

// Blocks of names listed more than once; the number of blocks.
std::size_t sameNames(const std::vector<ExportArea>& areas, std::vector<Mention>& mentions, FILE* out) {
  std::stable_sort(mentions.begin(), mentions.end(), [](const Mention& a, const Mention& b) { return a.name < b.name; });
  std::size_t blocks = 0;
  for (std::size_t i = 0, j; i < mentions.size(); i = j) {
    for (j = i + 1; j < mentions.size() && mentions[j].name == mentions[i].name;) ++j;
    if (j - i < 2) continue;
    std::string text = joined({blocks++ ? "\n" : "", glyphText(mentions[i].name), "\n"});
    for (std::size_t k = i; k < j; ++k) text += joined({"  ", whereListed(areas, mentions[k]), "\n"});
    std::fputs(text.c_str(), out);
  }
  return blocks;
}

std::size_t distinctFiles(const std::vector<Mention>& mentions, std::size_t from, std::size_t to) {
  std::vector<std::string> hosts;
  for (std::size_t k = from; k < to; ++k) hosts.push_back(mentions[k].host);
  std::sort(hosts.begin(), hosts.end());
  return std::unique(hosts.begin(), hosts.end()) - hosts.begin();
}

// The host path and CRC of every file whose length another file has; the
// rest are dropped. Each file is read once however many entries name it.
void readCandidates(std::vector<ExportArea>& areas, std::vector<Mention>& mentions) {
  std::stable_sort(mentions.begin(), mentions.end(),
                   [](const Mention& a, const Mention& b) { return a.length < b.length; });
  const std::array<uint32_t, 256> table = crcTable();
  std::map<std::string, uint32_t> read;
  std::vector<Mention> candidates;
  for (std::size_t i = 0, j; i < mentions.size(); i = j) {
    for (j = i + 1; j < mentions.size() && mentions[j].length == mentions[i].length;) ++j;
    if (j - i < 2) continue;
    for (std::size_t k = i; k < j; ++k) mentions[k].host = hostPath(areas[mentions[k].area].downloadPath + mentions[k].name);
    if (distinctFiles(mentions, i, j) < 2) continue;
    for (std::size_t k = i; k < j; ++k) {
      Mention& m = mentions[k];
      auto known = read.find(m.host);
      if (known == read.end()) {
        uint32_t crc = 0;
        if (!fileCrc(m.host, table, crc)) {
          std::string dosName = glyphText(areas[m.area].downloadPath + m.name);
          std::fprintf(stderr, "rezevori: %s cannot be read: %s\n", dosName.c_str(), std::strerror(errno));
          continue;
        }
        known = read.emplace(m.host, crc).first;
      }
      m.crc = known->second;
      candidates.push_back(m);
    }
  }
  mentions.swap(candidates);
}

std::size_t sameContents(std::vector<ExportArea>& areas, std::vector<Mention>& mentions, FILE* out) {
  readCandidates(areas, mentions);
  std::stable_sort(mentions.begin(), mentions.end(), [](const Mention& a, const Mention& b) {
    return a.length != b.length ? a.length < b.length : a.crc < b.crc;
  });
  std::size_t blocks = 0;
  for (std::size_t i = 0, j; i < mentions.size(); i = j) {
    for (j = i + 1; j < mentions.size() && mentions[j].length == mentions[i].length && mentions[j].crc == mentions[i].crc;)
      ++j;
    if (distinctFiles(mentions, i, j) < 2) continue;
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X", mentions[i].crc);
    std::string text = joined({blocks++ ? "\n" : "", groupedNumber(mentions[i].length), " bytes, CRC-32 ", crc, "\n"});
    for (std::size_t k = i; k < j; ++k) {
      const Mention& m = mentions[k];
      text += joined({"  ", glyphText(areas[m.area].downloadPath + m.name), ": ", whereListed(areas, m), "\n"});
    }
    std::fputs(text.c_str(), out);
  }
  return blocks;
}
}  // namespace

int writeDuplicates(const ExportBoard& board, bool byContent, FILE* out) {
  std::vector<ExportArea> areas;
  std::vector<Mention> mentions;
  bool allRead = readMentions(board, byContent, areas, mentions);
  std::size_t blocks = byContent ? sameContents(areas, mentions, out) : sameNames(areas, mentions, out);
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(stderr, "rezevori: the duplicates could not be written: %s\n", std::strerror(errno));
    return 2;
  }
  if (!allRead) return 2;
  return blocks > 0 ? 1 : 0;
}
