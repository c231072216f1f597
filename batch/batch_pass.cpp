#include "batch/batch_pass.h"

#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <thread>

#include "config/config.h"
#include "batch/listing_diff.h"
#include "areas/area_file.h"
#include "console/console.h"
#include "description/buffer.h"
#include "description/editor.h"
#include "description/extract.h"
#include "description/outcome.h"
#include "filelist/area_pass.h"
#include "filelist/pass_operator.h"
#include "platform/dosfs.h"
#include "platform/signals.h"
#include "platform/spawn.h"
#include "platform/ascii.h"

BatchState batchState;

void resetBatchState() {
  stopExtractionPool(batchState.pool);
  batchState.settings = BatchSettings{};
  batchState.counts = BatchCounts{};
  batchState.progressShown = false;
  batchState.notes.clear();
  batchState.missingPrograms.clear();
  batchState.directoryProblemSaid = false;
  batchState.runFailed = false;
  batchState.totals = BatchCounts{};
  batchState.totalAdded = batchState.areasDone = 0;
}

std::size_t removalCap(const BatchSettings& settings, std::size_t entries) {
  if (settings.maxRemoveCount >= 0) return static_cast<std::size_t>(settings.maxRemoveCount);
  if (settings.maxRemovePercent >= 0) return entries * static_cast<std::size_t>(settings.maxRemovePercent) / 100;
  return entries > 10 ? entries / 2 : entries;
}

namespace {
// Board text as the run's output shows it.
std::string shown(std::string_view bytes) { return cp437ToCharset(bytes, batchState.settings.charset); }

std::string areaLabel() { return std::string("area ") + areas.AreaNumberText + " " + shown(areas.AreaName); }

void clearProgress() {
  if (!batchState.progressShown) return;
  std::fprintf(stderr, "\r%79s\r", "");
  batchState.progressShown = false;
}

void showProgress(const char* fileName) {
  if (batchState.settings.quiet || !isatty(2)) return;
  auto now = std::chrono::steady_clock::now();
  if (batchState.progressShown && now - batchState.lastProgress < std::chrono::milliseconds(100)) return;
  batchState.lastProgress = now;
  double seconds = std::chrono::duration<double>(now - batchState.areaStart).count();
  double rate = seconds > 0 ? listState.entryCounter / seconds : 0;
  char line[200];
  std::snprintf(line, sizeof line, "%s: %u of %zu entries, %s, %.0f/s", areaLabel().c_str(), listState.entryCounter,
                batchState.pool.jobs.size(), shown(fileName).c_str(), rate);
  std::fprintf(stderr, "\r%-79.79s", line);
  batchState.progressShown = true;
}

void note(const char* fileName, const std::string& what) {
  batchState.notes.push_back(std::string("  ") + shown(fileName) + ": " + what);
}

// An unpacker that cannot be started is said once; its archives are named.
bool unpackerThere(const std::vector<std::string>& arguments, const char* fileName) {
  std::string program = unpackerOf(arguments);
  if (program.empty() || programFound(program)) return true;
  auto& missing = batchState.missingPrograms;
  if (std::find(missing.begin(), missing.end(), program) == missing.end()) {
    missing.push_back(program);
    const char* dot = std::strchr(fileName, '.');
    clearProgress();
    std::fprintf(stderr, "rezevori: %s not found on PATH; %s descriptions are not read\n", program.c_str(),
                 dot ? upperAscii(std::string(dot)).c_str() : "its");
    batchState.runFailed = true;
  }
  note(fileName, program + " not found, old entry kept");
  batchState.entryNotRead = true;
  return false;
}

// The file's description into the buffer, from the read-ahead where it
// foresaw entry `ordinal` with the same unpacker, else unpacked here.
void loadDescriptionOf(const char* fileName, std::size_t ordinal) {
  std::vector<std::string> arguments = batchUnpackerArguments(fileName);
  if (!unpackerThere(arguments, fileName)) arguments.clear();
  if (needsDirectory(arguments) && batchState.pool.ownDirectory.empty()) {
    note(fileName, "no private directory for the unpacker, old entry kept");
    batchState.entryNotRead = true;
    arguments.clear();
  }
  FetchedDescription fetched;
  bool foreseen = ordinal < batchState.pool.jobs.size() && batchState.pool.jobs[ordinal].arguments == arguments;
  if (!(foreseen && takePrefetched(batchState.pool, ordinal, fileName, fetched)) && !arguments.empty())
    fetched = fetchHere(batchState.pool, arguments);
  if (fetched.stopped || stopRequested()) endProgram(1);
  if (outcomeIsFailure(fetched.outcome)) {
    note(fileName, outcomeText(fetched.outcome, fetched.unpacker) + ", old entry kept");
    batchState.entryNotRead = true;
  }
  loadFetchedDescription(fetched);
}

// Whether --remove-missing stays within its cap here; counted before
// anything on the board is touched.
bool removalWithinCap() {
  if (!batchState.settings.removeMissing) return true;
  std::vector<std::string> names;
  if (FILE* listing = std::fopen(listState.targetHost.c_str(), "rb")) {
    names = entryNames(fileBytes(listing, LLONG_MAX));
    std::fclose(listing);
  }
  std::size_t missing = 0;
  for (const std::string& name : names) {
    std::string path = (std::string(areas.DownloadPath) + name).substr(0, ArchivePathMax);
    if (!lookUpListedFile(path).plain) ++missing;
  }
  if (missing <= removalCap(batchState.settings, names.size())) return true;
  listState.refusal = "not processed: " + std::to_string(missing) + " of " + std::to_string(names.size()) +
                      " entries are missing; --max-remove 100% to remove them";
  return false;
}

std::string backupBytes(long from, long to) {
  std::string bytes(to > from ? static_cast<std::size_t>(to - from) : 0, '\0');
  std::size_t got = 0;
  while (listState.backupFile && got < bytes.size()) {
    ssize_t n = pread(fileno(listState.backupFile), bytes.data() + got, bytes.size() - got, from + static_cast<long>(got));
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// No description to take: the entry stays, with the file's size and date
// when asked and its columns are laid out as this tool writes them.
void keepWithoutDescription(const char* fileName) {
  std::size_t text = batchState.settings.refreshSizes ? ownTextColumn(listState.listLine, listState.listLineLength) : 0;
  if (text == 0) {
    if (batchState.settings.refreshSizes)
      note(fileName, "size and date columns not as this tool writes them, entry kept as it stood");
    keepOldEntry();
    return;
  }
  std::string line = fixedColumns(fileName);
  line.append(listState.listLine + text, listState.listLineLength - text);
  copyEntryWithFirstLine(line.data(), line.size());
  listState.lastKey = 0;
}

// Unpackers are short: more than eight at once gain nothing and crowd the
// board's machine.
int defaultJobs() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)); }

struct BatchOperator final : PassOperator {
  bool mayStart() override { return removalWithinCap(); }

  void passStarting() override {
    int jobs = batchState.settings.jobs > 0 ? batchState.settings.jobs
                                            : defaultJobs();
    startExtractionPool(batchState.pool, jobs, batchState.settings.changedOnly);
    if (!batchState.pool.ownDirectory.empty() || batchState.directoryProblemSaid) return;
    batchState.directoryProblemSaid = true;
    clearProgress();
    std::fprintf(stderr, "rezevori: no private directory can be made in the working directory: %s; "
                 "descriptions are not read\n", batchState.pool.directoryError.c_str());
    batchState.runFailed = true;
  }

  void existingFile(const char* fileName) override {
    std::size_t ordinal = listState.entryCounter - 1;
    batchState.entryNotRead = batchState.entryMissing = false;
    if (batchState.settings.changedOnly && entryHoldsFacts(listState.listLine, listState.listLineLength)) {
      entryReached(batchState.pool, ordinal);
      copyEntryUnchanged();
      listState.lastKey = 0;
      showProgress(fileName);
      return;
    }
    loadDescriptionOf(fileName, ordinal);
    entryReached(batchState.pool, ordinal);
    if (description.DescriptionBuffer[0][0] == 0)
      keepWithoutDescription(fileName);
    else
      listState.lastKey = Key::F2;
    showProgress(fileName);
  }

  void missingFile(const char* fileName) override {
    batchState.entryNotRead = false;
    batchState.entryMissing = true;
    entryReached(batchState.pool, listState.entryCounter - 1);
    if (batchState.settings.removeMissing) {
      ++batchState.counts.missingRemoved;
      note(fileName, "missing, removed");
    } else {
      copyEntryUnchanged();
      ++batchState.counts.missingKept;
    }
    listState.lastKey = 0;
    showProgress(fileName);
  }

  // Added with its description, or with the text an empty first line saves.
  void newFile(const char* fileName) override {
    loadDescriptionOf(fileName, SIZE_MAX);  // no read-ahead for these
    if (description.DescriptionBuffer[0][0] == 0)
      std::snprintf(description.DescriptionBuffer[0], DescriptionLineBytes, "%s", NoDescriptionText);
    listState.lastKey = Key::F2;
    showProgress(fileName);
  }

  // Told apart by their bytes: a regenerated entry may be what stood there.
  void entryDone(long oldStart, long oldEnd) override {
    if (!batchState.entryMissing) {
      BatchCounts& c = batchState.counts;
      if (listState.entryBytes != backupBytes(oldStart, oldEnd)) ++c.changed;
      else ++(batchState.entryNotRead ? c.notRead : c.unchanged);
    }
    listState.entryBytes.clear();
  }

  void passEnded() override {
    stopExtractionPool(batchState.pool);
    clearProgress();
  }
};
BatchOperator batchOperator;

// What the message rows say, as one line.
std::string messageRows() {
  std::string text;
  for (int row : {22, 23}) {
    std::string part = rowText(row, 6, 74);
    part.erase(part.find_last_not_of(' ') + 1);
    if (part.empty()) continue;
    if (!text.empty()) text += ' ';
    text += part;
  }
  return shown(text);
}

std::string readWhole(const std::string& host) {
  std::string bytes;
  if (FILE* f = std::fopen(host.c_str(), "rb")) {
    char chunk[1 << 16];
    while (std::size_t got = std::fread(chunk, 1, sizeof chunk, f)) bytes.append(chunk, got);
    std::fclose(f);
  }
  return bytes;
}

constexpr std::size_t ShortestCutName = 12;  // an area's name is never cut shorter, "..." included

// "1 entry", "2 entries"; nothing for none.
std::string counted(unsigned long long n, const char* one, const char* many) {
  if (n == 0) return {};
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The counts of an area or of the run, zeros left out.
std::string countsText(const BatchCounts& c, unsigned added, unsigned skipped) {
  std::string text;
  auto add = [&](const std::string& part) {
    if (!part.empty()) text += (text.empty() ? "" : ", ") + part;
  };
  add(counted(c.changed, "changed", "changed"));
  add(counted(c.unchanged, "unchanged", "unchanged"));
  add(counted(c.notRead, "not read", "not read"));
  add(counted(c.missingKept, "missing kept", "missing kept"));
  add(counted(c.missingRemoved, "missing removed", "missing removed"));
  add(counted(added, "added", "added"));
  add(counted(skipped, "line skipped", "lines skipped"));
  return text;
}

unsigned long long entriesOf(const BatchCounts& c, unsigned added) {
  return 0ULL + c.changed + c.unchanged + c.notRead + c.missingKept + c.missingRemoved + added;
}

// Counts that leave no room behind `lead` (`width` characters) go on in
// indented lines of their own, cut after a comma.
std::string wrappedCounts(std::string lead, std::size_t width, std::string counts) {
  for (std::size_t cut; width + counts.size() > 80 && (cut = counts.rfind(", ", 80 - width)) != std::string::npos;) {
    lead += counts.substr(0, cut + 1) + "\n    ";
    counts.erase(0, cut + 2);
    width = 4;
  }
  return lead + counts;
}

// "area 3 Games: 120 entries: 80 changed, ...", the area's name cut so that
// the line keeps to 80 characters where the counts leave room.
std::string areaTotalsLine() {
  const BatchCounts& c = batchState.counts;
  unsigned long long entries = entriesOf(c, listState.addedFiles);
  std::string counts = entries == 0 ? "no entries" : counted(entries, "entry", "entries");
  std::string parts = countsText(c, listState.addedFiles, listState.skippedLines);
  if (!parts.empty()) counts += ": " + parts;
  std::string head = std::string("area ") + areas.AreaNumberText + " ";
  std::string name(areas.AreaName);  // one character per byte, whatever the charset
  std::size_t room = 80 > head.size() + 2 + counts.size() ? 80 - head.size() - 2 - counts.size() : 0;
  if (name.size() > room) name = name.substr(0, std::max<std::size_t>(room, ShortestCutName) - 3) + "...";
  return wrappedCounts(head + shown(name) + ": ", head.size() + name.size() + 2, counts);
}

void printSummary() {
  std::printf("%s\n", areaTotalsLine().c_str());
  const BatchCounts& c = batchState.counts;
  BatchCounts& t = batchState.totals;
  t.changed += c.changed;
  t.unchanged += c.unchanged;
  t.notRead += c.notRead;
  t.missingKept += c.missingKept;
  t.missingRemoved += c.missingRemoved;
  batchState.totalAdded += listState.addedFiles;
  std::printf(batchState.settings.dryRun ? "  dry run, nothing written\n" : "  backup %s\n",
              shown(listState.backupName).c_str());
  for (const std::string& line : batchState.notes) std::printf("%s\n", line.c_str());
  batchState.notes.clear();
  for (const std::string& name : listState.notAdded)
    std::printf("  %s: not added, the name cannot stand in a listing\n", shown(name).c_str());
  if (!batchState.settings.dryRun || batchState.settings.summariesOnly) return;
  std::string old = readWhole(listState.listingHost);
  std::string name = shown(listState.listingName);
  std::fputs(unifiedListingDiff(old, listState.dryRunListing, name, name + " (new)", batchState.settings.charset).c_str(),
             stdout);
}

// The run's last line: its totals over every area, and the time it took.
void printRunTotals() {
  const BatchCounts& t = batchState.totals;
  unsigned long long entries = entriesOf(t, batchState.totalAdded);
  std::string parts = countsText(t, batchState.totalAdded, 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - batchState.runStart).count();
  char time[32];
  std::snprintf(time, sizeof time, "; %.1f s", seconds);
  std::string lead = "total: " + (batchState.areasDone == 0 ? "no areas" : counted(batchState.areasDone, "area", "areas")) + ", ";
  std::string counts = (entries == 0 ? "no entries" : counted(entries, "entry", "entries")) +
                       (parts.empty() ? "" : ": " + parts) + time;
  std::printf("%s\n", wrappedCounts(lead, lead.size(), counts).c_str());
}

// One area; false when it could not be processed.
bool runOneArea(int number) {
  readAreaRecord(number);
  std::snprintf(areas.AreaNumberText, sizeof areas.AreaNumberText, "%d", number);
  takeAreaName();
  batchState.counts = BatchCounts{};
  batchState.notes.clear();
  batchState.areaStart = std::chrono::steady_clock::now();
  clearMessageLines(22, 23);
  try {
    AreaPass();
  } catch (const ProgramEnd&) {
    if (stopRequested()) throw;
    // The listing is missing: the area is skipped, the others go on.
    closeListingFiles();
    std::printf("%s: %s\n", areaLabel().c_str(), shown(listState.refusal).c_str());
    console.closingText.clear();
    return false;
  }
  closeListingFiles();
  if (!listState.refusal.empty()) {
    std::printf("%s: %s\n", areaLabel().c_str(), shown(listState.refusal).c_str());
    return false;
  }
  switch (listState.lastPassEnd) {
    case PassEnd::Replaced:
      printSummary();
      ++batchState.areasDone;
      if (listState.historyError.empty()) return true;
      // The listing is in place; only its generation is missing.
      batchState.notes.push_back("  history: the replaced listing could not be kept: " + listState.historyError);
      batchState.runFailed = true;
      return true;
    case PassEnd::NoPassOpen: {
      // Refused CD-ROM areas are the configuration's choice, not a failure.
      bool refusedCdRom = isCdRomArea() && (programConfig.CdRomAnswer[0] == 'N' || programConfig.CdRomAnswer[0] == 'n');
      std::printf("%s: not processed: %s\n", areaLabel().c_str(), messageRows().c_str());
      return refusedCdRom;
    }
    default:
      std::printf("%s: %s\n", areaLabel().c_str(), messageRows().c_str());
      return false;
  }
}
}  // namespace

int runBatchAreas(const std::vector<int>& areaNumbers) {
  listState.passOperator = &batchOperator;
  listState.dryRun = batchState.settings.dryRun;
  listState.captureEntries = true;
  batchState.runStart = std::chrono::steady_clock::now();
  int status = 0;
  try {
    for (int number : areaNumbers) {
      if (stopRequested()) endProgram(1);
      if (!runOneArea(number)) status = 1;
      for (const std::string& line : batchState.notes) std::printf("%s\n", line.c_str());
      batchState.notes.clear();
      std::fflush(stdout);
    }
    printRunTotals();
  } catch (const ProgramEnd&) {
    PassEnd end = finishInterruptedPass();
    closeListingFiles();
    clearProgress();
    std::fprintf(stderr, "rezevori: stopped by %s; %s.\n", stopSignalName(), shown(passEndText(end)).c_str());
    status = 1;
  }
  listState.passOperator = nullptr;
  listState.dryRun = false;
  listState.captureEntries = false;
  return batchState.runFailed ? 1 : status;
}
