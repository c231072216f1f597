// The file list: every chosen area's listing is read twice, once for the
// figures its header shows and once for its entries, so that with the
// listing's order nothing but the entry in hand is held.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "lists/list_writer.h"
#include "platform/dosfs.h"

namespace {
struct ListFilter {
  long long firstDay = 0;  // --new: the earliest date listed, as a day number
  bool byDate = false;
  bool onDisk = false;
};

long long today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  long long days = 0;
  civilDayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, days);
  return days;
}

// Where an area's files are looked for: its download directory, held open
// when the names can be put straight behind it.
struct DiskLook {
  int directory = -1;  // -1: every name goes through lookUpListedFile
  DiskLook(const DiskLook&) = delete;
  DiskLook& operator=(const DiskLook&) = delete;
  explicit DiskLook(const ExportArea& area) {
    const std::string& path = area.downloadPath;
    if (path.empty() || (path.back() != '\\' && path.back() != '/')) return;
    std::string host = hostPath(path);
    if (!host.empty()) directory = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  ~DiskLook() {
    if (directory >= 0) close(directory);
  }
};

// A name spelled as on the disk costs one stat in the directory; any other
// is looked up as the pass looks it up, which reads the directory's names
// once. A list whose names match the disk so holds no table of them. A
// name that would lead out of the directory is never looked at.
bool onTheDisk(const ExportArea& area, const DiskLook& look, const ListedEntry& entry) {
  const std::string& name = entry.name;
  if (!isSingleFileName(name)) return false;
  struct stat st {};
  if (look.directory >= 0 && fstatat(look.directory, name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode)) return true;
  return lookUpListedFile(area.downloadPath + name).plain;
}

bool listedByDate(const ListFilter& filter, const ListedEntry& entry) {
  return !filter.byDate || entry.dayNumber >= filter.firstDay;
}

void sayAreaFailure(const ExportArea& area, const std::string& what) {
  std::fprintf(stderr, "rezevori: area %d %s: %s\n", area.number, glyphText(area.name).c_str(), what.c_str());
}

void sayUnreadable(const ExportArea& area, const std::string& reason) {
  sayAreaFailure(area, "cannot read " + glyphText(area.listing) + ": " + reason);
}

// The figures of one area; false when its listing cannot be read.
bool summarize(int number, const std::string& displayPath, const ListFilter& filter, AreaSummary& summary) {
  std::string error;
  if (!readExportArea(number, displayPath, summary.area, error)) {
    sayAreaFailure(summary.area, error + "; not listed");
    return false;
  }
  ListingReader reader;
  if (!openListing(summary.area, reader, error)) {
    sayUnreadable(summary.area, error);
    return false;
  }
  ListedEntry entry;
  DiskLook look(summary.area);
  while (nextListedEntry(reader, entry)) {
    if (!listedByDate(filter, entry) || (filter.onDisk && !onTheDisk(summary.area, look, entry))) continue;
    ++summary.files;
    summary.bytes += entry.size;
  }
  bool failed = listingReadFailed(reader);
  closeListing(reader);
  if (failed) sayUnreadable(summary.area, std::strerror(EIO));
  return summary.readable = !failed;
}

struct Held {
  ListedEntry entry;
  bool onDisk = false;
};

void sortHeld(std::vector<Held>& held, ListSort sort) {
  auto by = [&](auto key) {
    std::stable_sort(held.begin(), held.end(), [&](const Held& a, const Held& b) { return key(a.entry, b.entry); });
  };
  if (sort == ListSort::Name) by([](const ListedEntry& a, const ListedEntry& b) { return a.name < b.name; });
  if (sort == ListSort::Date)
    by([](const ListedEntry& a, const ListedEntry& b) { return a.dayNumber > b.dayNumber; });
  if (sort == ListSort::Size) by([](const ListedEntry& a, const ListedEntry& b) { return a.size > b.size; });
}

// The area's entries in the order asked for; false when the listing could
// not be read again.
bool writeArea(ListWriter& w, const AreaSummary& summary, const ListFilter& filter, ListSort sort) {
  std::string error;
  ListingReader reader;
  if (!openListing(summary.area, reader, error)) {
    sayUnreadable(summary.area, error);
    return false;
  }
  beginArea(w, summary);
  std::vector<Held> held;  // other orders than the listing's hold the area
  Held one;
  DiskLook look(summary.area);
  while (nextListedEntry(reader, one.entry)) {
    if (!listedByDate(filter, one.entry)) continue;
    one.onDisk = onTheDisk(summary.area, look, one.entry);
    if (filter.onDisk && !one.onDisk) continue;
    if (sort == ListSort::Listing)
      writeListedEntry(w, one.entry, one.onDisk);
    else
      held.push_back(one);
  }
  bool failed = listingReadFailed(reader);
  closeListing(reader);
  sortHeld(held, sort);
  for (const Held& h : held) writeListedEntry(w, h.entry, h.onDisk);
  endArea(w);
  if (failed) sayUnreadable(summary.area, std::strerror(EIO));
  return !failed;
}
}  // namespace

int writeFileList(const ExportBoard& board, const ListRequest& request, FILE* out) {
  ListFilter filter;
  filter.byDate = request.newDays >= 0;
  filter.firstDay = today() - (filter.byDate ? request.newDays : 0);
  filter.onDisk = request.onDisk;
  int status = 0;
  std::vector<AreaSummary> summaries(board.areas.size());
  for (std::size_t i = 0; i < board.areas.size(); ++i)
    if (!summarize(board.areas[i], board.displayPath, filter, summaries[i])) status = 1;

  ListWriter w = makeListWriter(request, out);
  beginList(w, summaries);
  AreaSummary total;
  std::size_t shown = 0;
  for (const AreaSummary& summary : summaries) {
    if (!summary.readable || (filter.byDate && summary.files == 0)) continue;
    if (!writeArea(w, summary, filter, request.sort)) status = 1;
    total.files += summary.files;
    total.bytes += summary.bytes;
    ++shown;
  }
  endList(w, total, shown);
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(stderr, "rezevori: the list could not be written: %s\n", std::strerror(errno));
    status = 1;
  }
  return status;
}
