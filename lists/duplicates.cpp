// Files the board lists more than once: the same name in several entries,
// or, by content (content_duplicates.cpp), the same bytes whatever the names.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "lists/duplicates.h"
#include "lists/list_writer.h"

namespace {
struct Mention {
  std::string name;      // the entry's file name, upper-cased
  std::size_t area = 0;  // index into the areas read
  unsigned line = 0;
};

// Every entry of the chosen areas; false when a listing could not be read.
bool readMentions(const ExportBoard& board, std::vector<ExportArea>& areas, std::vector<Mention>& mentions) {
  bool allRead = true;
  for (int number : board.areas) {
    ExportArea area;
    ListingReader reader;
    if (!openDuplicatesArea(number, board.displayPath, area, reader)) {
      allRead = false;
      continue;
    }
    areas.push_back(area);
    ListedEntry entry;
    while (nextListedEntry(reader, entry)) mentions.push_back(Mention{entry.name, areas.size() - 1, entry.line});
    if (listingReadFailed(reader)) allRead = false;
    closeListing(reader);
  }
  return allRead;
}

// Blocks of names listed more than once; the number of blocks.
std::size_t sameNames(const std::vector<ExportArea>& areas, std::vector<Mention>& mentions, FILE* out) {
  std::stable_sort(mentions.begin(), mentions.end(), [](const Mention& a, const Mention& b) { return a.name < b.name; });
  std::size_t blocks = 0;
  for (std::size_t i = 0, j; i < mentions.size(); i = j) {
    for (j = i + 1; j < mentions.size() && mentions[j].name == mentions[i].name;) ++j;
    if (j - i < 2) continue;
    std::string text = joined({blocks++ ? "\n" : "", glyphText(mentions[i].name), "\n"});
    for (std::size_t k = i; k < j; ++k)
      text += joined({"  ", whereListed(areas[mentions[k].area], mentions[k].line), "\n"});
    std::fputs(text.c_str(), out);
  }
  return blocks;
}
}  // namespace

bool openDuplicatesArea(int number, const std::string& displayPath, ExportArea& area, ListingReader& reader) {
  std::string error;
  if (readExportArea(number, displayPath, area, error) && openListing(area, reader, error)) return true;
  std::fprintf(stderr, "rezevori: area %d %s: cannot read %s: %s\n", number, glyphText(area.name).c_str(),
               glyphText(area.listing).c_str(), error.c_str());
  return false;
}

std::string whereListed(const ExportArea& area, unsigned line) {
  return joined({"area ", std::to_string(area.number), " ", glyphText(area.name), ", ", glyphText(area.listing),
                 " line ", std::to_string(line)});
}

int writeDuplicates(const ExportBoard& board, bool byContent, FILE* out) {
  bool allRead = true;
  std::size_t blocks = 0;
  if (byContent) {
    blocks = writeSameContents(board, out, allRead);
  } else {
    std::vector<ExportArea> areas;
    std::vector<Mention> mentions;
    allRead = readMentions(board, areas, mentions);
    blocks = sameNames(areas, mentions, out);
  }
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(stderr, "rezevori: the duplicates could not be written: %s\n", std::strerror(errno));
    return 2;
  }
  if (!allRead) return 2;
  return blocks > 0 ? 1 : 0;
}
