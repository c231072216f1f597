#include "app/history_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/board_open.h"
#include "app/command_line.h"
#include "areas/area_file.h"
#include "config/config.h"
#include "filelist/area_pass.h"
#include "filelist/list_format.h"
#include "filelist/pass.h"
#include "filelist/listing_guard.h"
#include "filelist/listing_hash.h"
#include "filelist/listing_history.h"
#include "filelist/restore_carry.h"
#include "batch/listing_diff.h"
#include "platform/cp437.h"
#include "platform/dosfs.h"

namespace {
// The configuration and the area of the command line; false after saying
// what is wrong (status set).
bool openArea(const CommandLine& line, const char* configPath, int& status) {
  status = 1;
  BoardOpening opening = openBoard(configPath);
  if (opening.failure != BoardOpening::Opened) {
    std::fputs(openFailureLine(opening).c_str(), stderr);
    return false;
  }
  if (line.area > areas.AreaCount) {
    std::fprintf(stderr, "rezevori: area %d does not exist: the board has %d areas\n%s", line.area, areas.AreaCount,
                 usageLine().c_str());
    status = 2;
    return false;
  }
  return true;
}

// The listing's own file as a pass replaces it, and the folder of its
// history; the folder is empty when the listing's directory is not there.
struct ListingPlace {
  AreaRecord area;
  std::string dos, host, target, folder;
  std::string backup;  // DOS name of the area's backup
};

ListingPlace placeOfListing(const AreaRecord& area, const std::string& historyRoot) {
  ListingPlace place;
  place.area = area;
  if (!formListingNames(area.cdRom, area.downloadPath.c_str(), programConfig.DisplayPath, area.number.c_str(),
                        place.dos, place.backup)) {
    place.dos.clear();
    place.backup.clear();
    return place;
  }
  place.host = place.target = hostPath(place.dos);
  struct stat st {};
  char resolved[PATH_MAX];
  if (lstat(place.host.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && realpath(place.host.c_str(), resolved))
    place.target = resolved;
  place.folder = historyFolderFor(historyRoot, place.target);
  return place;
}

std::string withCommas(long long n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::size_t entriesOf(const HistoryItem& item) {
  std::size_t entries = 0;
  if (FILE* f = std::fopen(item.host.c_str(), "rbe")) {
    forEachEntryNameOf(f, item.bytes, [&](const char*) { ++entries; });
    std::fclose(f);
  }
  return entries;
}

// Histories whose listing is no longer there: a renumbered area, a moved
// board, a listing deleted by hand; their generations can still be read.
void listGoneListings(const std::string& historyRoot, const std::string& ours) {
  for (const std::string& folder : historyFolders(historyRoot)) {
    std::string path = historyListingPath(folder);
    struct stat st {};
    if (folder == ours || path.empty() || lstat(path.c_str(), &st) == 0) continue;
    std::printf("history of a listing that is gone: %s (%zu kept in %s)\n", path.c_str(), historyOf(folder).size(),
                folder.c_str());
  }
}

std::string counted(long long n, const char* what) { return withCommas(n) + " " + what; }

// "  replaced by batch --remove-missing: 3 changed, 1 removed, 2 added";
// nothing for a generation whose run left no note.
std::string replacedByText(const ReplacedBy& run) {
  if (run.mode.empty()) return {};
  std::string text = "  replaced by " + run.mode + (run.options.empty() ? "" : " " + run.options), counts;
  const std::pair<long long, const char*> parts[] = {{run.changed, "changed"},
                                                     {run.removed, "removed"},
                                                     {run.added, "added"},
                                                     {run.skippedLines, run.skippedLines == 1 ? "line skipped" : "lines skipped"},
                                                     {run.carriedOver, "carried over"}};
  for (const auto& [n, what] : parts)
    if (n > 0) counts += (counts.empty() ? "" : ", ") + counted(n, what);
  // A restore puts back a whole listing: no count of its own to give.
  if (counts.empty() && run.mode != "restore") counts = "no entry changed";
  return text + (counts.empty() ? "" : ": " + counts);
}

int listHistory(const ListingPlace& place, const std::string& historyRoot) {
  std::vector<HistoryItem> items = historyOf(place.folder);
  std::printf("area %s: %s (%s)\n", place.area.number.c_str(), cp437ToUtf8(place.dos).c_str(), place.host.c_str());
  for (const HistoryItem& item : items)
    std::printf("%lld  %s  %s entries  %s bytes%s\n", item.sequence, historyTimeText(item.utc).c_str(),
                withCommas(static_cast<long long>(entriesOf(item))).c_str(), withCommas(item.bytes).c_str(),
                replacedByText(item.replacedBy).c_str());
  if (items.empty())
    std::printf("no listings kept for area %s; --restore puts back the backup %s\n", place.area.number.c_str(),
                cp437ToUtf8(place.backup).c_str());
  listGoneListings(historyRoot, place.folder);
  // An older version kept its generations by area number; they are left as
  // they are, for the sysop to read by hand.
  std::string older = historyRoot + "/area" + place.area.number.c_str();
  struct stat st {};
  if (stat(older.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    std::printf("listings an older version kept by area number, not put back by --restore: %s\n", older.c_str());
  return 0;
}

// A backup is put back only when it is one this tool made whole: its hash
// is among those the passes recorded; one with none recorded (made by the
// board, or by an older version) only with --force.
bool backupTrusted(const CommandLine& line, const ListingPlace& place, const std::string& host, const std::string& dos) {
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  uint64_t hash = 0;
  bool read = fd >= 0 && fstat(fd, &st) == 0 && hashRecordedBytes(fd, st.st_size, hash);
  int error = errno;
  if (fd >= 0) close(fd);
  if (!read) {
    std::fprintf(stderr, "rezevori: area %s: the backup %s cannot be read: %s\n", place.area.number.c_str(), dos.c_str(),
                 std::strerror(error));
    return false;
  }
  BackupCheck check = checkBackupHash(place.folder, hash, st.st_size);
  if (check == BackupCheck::Matches || (check == BackupCheck::NotRecorded && line.force)) return true;
  if (check == BackupCheck::Differs)
    std::fprintf(stderr,
                 "rezevori: area %s: the backup %s is not the one this tool made (its hash differs: it may be cut or "
                 "changed); not put back\n",
                 place.area.number.c_str(), dos.c_str());
  else
    std::fprintf(stderr,
                 "rezevori: area %s: no hash is recorded for the backup %s (made by the board or an older version), "
                 "so it cannot be checked; --force puts it back as it is\n",
                 place.area.number.c_str(), dos.c_str());
  return false;
}

// The generation `when` names, the newest when it is empty; false after
// saying why there is none, or more than one.
bool pickGeneration(const std::vector<HistoryItem>& items, const std::string& when, const std::string& area,
                    HistoryItem& picked) {
  std::vector<HistoryItem> chosen = when.empty() ? items : generationsAt(items, when);
  if (chosen.size() > 1 && !when.empty()) {
    std::fprintf(stderr, "rezevori: area %s has %zu listings kept at %s; --when takes the sequence number too (--history %s lists them)\n",
                 area.c_str(), chosen.size(), when.c_str(), area.c_str());
    return false;
  }
  if (chosen.empty() && when.empty()) {
    std::fprintf(stderr, "rezevori: area %s has no kept listings\n", area.c_str());
    return false;
  }
  if (chosen.empty()) {
    std::fprintf(stderr, "rezevori: area %s has no listing kept at %s (--history %s lists them)\n", area.c_str(),
                 when.c_str(), area.c_str());
    return false;
  }
  picked = chosen.back();
  return true;
}

// The kept listing --when names (the newest by default), else the backup.
// `from` says which, for the history's note of the restore.
bool chooseSource(const CommandLine& line, const ListingPlace& place, std::string& host, std::string& shown,
                  std::string& from) {
  std::vector<HistoryItem> items = historyOf(place.folder);
  if (items.empty() && line.when.empty()) {
    shown = place.backup;
    host = hostPath(shown);
    struct stat st {};
    if (host.empty() || stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      std::fprintf(stderr, "rezevori: area %s has no kept listings and no backup %s\n", place.area.number.c_str(),
                   cp437ToUtf8(shown).c_str());
      return false;
    }
    if (!backupTrusted(line, place, host, cp437ToUtf8(shown))) return false;
    shown = "the backup " + cp437ToUtf8(shown);
    from = "from the backup";
    return true;
  }
  HistoryItem picked;
  if (!pickGeneration(items, line.when, place.area.number, picked)) return false;
  host = picked.host;
  shown = "generation " + std::to_string(picked.sequence) + " of " + historyTimeText(picked.utc);
  from = "--when " + std::to_string(picked.sequence);
  return true;
}

// What the restore would write, as a diff against the listing as it
// stands; nothing is written.
int restoreDry(const CommandLine& line, const ListingPlace& place, const std::string& host, const std::string& shown) {
  FILE* source = std::fopen(host.c_str(), "rb");
  FILE* current = std::fopen(place.target.c_str(), "rb");
  std::string generation = fileBytes(source, LLONG_MAX), now = fileBytes(current, LLONG_MAX);
  if (source) std::fclose(source);
  if (current) std::fclose(current);
  CarriedUploads uploads = line.exact ? CarriedUploads{} : uploadsSince(place.area.downloadPath, now, generation);
  // Glyphs for a terminal; the listing's own bytes for a file or a pipe.
  Charset charset = isatty(1) ? localeCharset() : Charset::Cp437;
  std::fputs(unifiedListingDiff(now, withUploads(generation, uploads), place.host, shown, charset).c_str(), stdout);
  for (const std::string& name : uploads.names)
    std::printf("  %s: added since, carried over\n", cp437ToUtf8(name).c_str());
  std::printf("area %s: %s would be put back from %s; nothing was written\n", place.area.number.c_str(),
              cp437ToUtf8(place.dos).c_str(), shown.c_str());
  return 0;
}

std::string wholeFile(const std::string& host, bool& read) {
  FILE* f = std::fopen(host.c_str(), "rbe");
  read = f != nullptr;
  std::string bytes = fileBytes(f, LLONG_MAX);
  if (f) read = !std::ferror(f);
  if (f) std::fclose(f);
  return bytes;
}

// What the run after a generation changed: the diff from it to the listing
// that replaced it (the next generation, or the listing as it stands for
// the newest), written as a dry run writes its diff.
int historyDiff(const CommandLine& line, const ListingPlace& place) {
  std::vector<HistoryItem> items = historyOf(place.folder);
  HistoryItem picked;
  if (!pickGeneration(items, line.when, place.area.number, picked)) return 1;
  auto next = std::find_if(items.begin(), items.end(), [&](const HistoryItem& i) { return i.sequence > picked.sequence; });
  std::string newHost = next == items.end() ? place.target : next->host;
  bool oldRead = false, newRead = false;
  std::string oldBytes = wholeFile(picked.host, oldRead), newBytes = wholeFile(newHost, newRead);
  if (!oldRead || !newRead) {
    std::fprintf(stderr, "rezevori: area %s: %s cannot be read: %s\n", place.area.number.c_str(),
                 (oldRead ? newHost : picked.host).c_str(), std::strerror(errno));
    return 1;
  }
  StreamedDiff diff;
  diff.out = stdout;
  // Glyphs for a terminal; the listing's own bytes for a file or a pipe,
  // so that patch turns the generation into the listing that replaced it.
  diff.listingBytes = !isatty(1);
  diff.charset = diff.listingBytes ? Charset::Cp437 : localeCharset();
  diff.oldLabel = picked.host;
  diff.newLabel = next == items.end() ? place.host : next->host;
  addToDiff(diff, oldBytes, newBytes);
  finishDiff(diff);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int restore(const CommandLine& line, PassRequest request, const ListingPlace& place) {
  std::string host, shown;
  if (!chooseSource(line, place, host, shown, request.runOptions)) return 1;
  if (line.dryRun) return restoreDry(line, place, host, shown);
  request.runMode = "restore";
  if (line.exact) request.runOptions += " --exact";
  PassResult result = restoreListing(host, request, line.exact);
  if (result.end != PassEnd::Replaced) {
    std::fprintf(stderr, "rezevori: area %s: %s\n", place.area.number.c_str(), cp437ToUtf8(result.refusal).c_str());
    return 1;
  }
  std::printf("area %s: %s (%s) put back from %s", place.area.number.c_str(), cp437ToUtf8(result.listingName).c_str(),
              place.host.c_str(), shown.c_str());
  if (!result.historyError.empty())
    std::printf("; the listing it replaced could not be kept: %s\n", result.historyError.c_str());
  else if (result.historyKept.empty() && request.historyKeep > 0)
    std::printf("; the listing it replaced held the same bytes: no generation was added\n");
  else if (result.historyKept.empty())
    std::printf("; the listing it replaced was kept until the restore was done, and is not kept now (--keep %d)\n",
                request.historyKeep);
  else
    std::printf("; the listing it replaced is kept as %s\n", result.historyKept.c_str());
  for (const std::string& name : result.carriedOver)
    std::printf("  %s: added since, carried over\n", cp437ToUtf8(name).c_str());
  return 0;
}
}  // namespace

int runHistoryCommand(const CommandLine& line) {
  const char* configPath = line.configPath.empty() ? DefaultConfigName : line.configPath.c_str();
  int status = 1;
  if (openArea(line, configPath, status)) {
    PassRequest request;
    request.area = readArea(line.area);
    request.historyDirectory = historyDirectoryFor(configPath);
    request.historyKeep = line.keep;
    ListingPlace place = placeOfListing(request.area, request.historyDirectory);
    status = line.mode == RunMode::Restore ? restore(line, request, place)
             : line.diff                   ? historyDiff(line, place)
                                           : listHistory(place, request.historyDirectory);
  }
  closeAreaFile();
  return status;
}
