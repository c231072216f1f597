#include "batch/batch_pass.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/config.h"
#include "batch/listing_diff.h"
#include "areas/area_file.h"
#include "console/console.h"
#include "description/buffer.h"
#include "description/editor.h"
#include "description/extract.h"
#include "filelist/area_pass.h"
#include "filelist/pass_operator.h"
#include "platform/dosfs.h"
#include "platform/signals.h"

BatchState batchState;

void resetBatchState() {
  stopExtractionPool(batchState.pool);
  batchState.settings = BatchSettings{};
  batchState.counts = BatchCounts{};
  batchState.progressShown = false;
}

namespace {
std::string areaLabel() { return std::string("area ") + areas.AreaNumberText + " " + cp437ToUtf8(areas.AreaName); }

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
                batchState.pool.jobs.size(), cp437ToUtf8(fileName).c_str(), rate);
  std::fprintf(stderr, "\r%-79.79s", line);
  batchState.progressShown = true;
}

// The file's description into the buffer, from the read-ahead where it
// foresaw entry `ordinal` with the same unpacker, else unpacked here.
void loadDescriptionOf(const char* fileName, std::size_t ordinal) {
  std::vector<std::string> arguments = batchUnpackerArguments(fileName);
  FetchedDescription fetched;
  bool foreseen = ordinal < batchState.pool.jobs.size() && batchState.pool.jobs[ordinal].arguments == arguments;
  if (!(foreseen && takePrefetched(batchState.pool, ordinal, fileName, fetched)) && !arguments.empty())
    fetched = fetchHere(batchState.pool, arguments);
  if (fetched.stopped || stopRequested()) endProgram(1);
  loadFetchedDescription(fetched);
}

struct BatchOperator final : PassOperator {
  void passStarting() override {
    int jobs = batchState.settings.jobs > 0 ? batchState.settings.jobs
                                            : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    startExtractionPool(batchState.pool, jobs);
  }

  void existingFile(const char* fileName) override {
    std::size_t ordinal = listState.entryCounter - 1;
    loadDescriptionOf(fileName, ordinal);
    entryReached(batchState.pool, ordinal);
    if (description.DescriptionBuffer[0][0] == 0) {
      keepOldEntry();
      ++batchState.counts.keptUnchanged;
    } else {
      listState.lastKey = Key::F2;
      ++batchState.counts.descriptionsTaken;
    }
    showProgress(fileName);
  }

  void missingFile(const char* fileName) override {
    entryReached(batchState.pool, listState.entryCounter - 1);
    if (batchState.settings.removeMissing) {
      ++batchState.counts.missingRemoved;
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
  return cp437ToUtf8(text);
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

void printSummary() {
  const BatchCounts& c = batchState.counts;
  std::printf("%s: %u entries, %u descriptions taken, %u kept unchanged, %u missing kept, %u missing removed, "
              "%u lines skipped",
              areaLabel().c_str(), listState.entryCounter, c.descriptionsTaken, c.keptUnchanged, c.missingKept,
              c.missingRemoved, listState.skippedLines);
  if (listState.addNewFiles) {
    std::printf(", %u added", listState.addedFiles);
    if (!listState.notAdded.empty()) {
      std::string names;
      for (const std::string& name : listState.notAdded) names += (names.empty() ? "" : ", ") + cp437ToUtf8(name);
      std::printf(" (not added: %s)", names.c_str());
    }
  }
  if (!batchState.settings.dryRun) {
    std::printf("; backup %s\n", cp437ToUtf8(listState.backupName).c_str());
    return;
  }
  std::printf("; dry run, nothing written\n");
  std::string old = readWhole(listState.listingHost);
  std::string name = cp437ToUtf8(listState.listingName);
  std::fputs(unifiedListingDiff(old, listState.dryRunListing, name, name + " (new)").c_str(), stdout);
}

// One area; false when it could not be processed.
bool runOneArea(int number) {
  readAreaRecord(number);
  std::snprintf(areas.AreaNumberText, sizeof areas.AreaNumberText, "%d", number);
  takeAreaName();
  batchState.counts = BatchCounts{};
  batchState.areaStart = std::chrono::steady_clock::now();
  clearMessageLines(22, 23);
  try {
    AreaPass();
  } catch (const ProgramEnd&) {
    if (stopRequested()) throw;
    // The listing is missing: the area is skipped, the others go on.
    closeListingFiles();
    std::printf("%s: not processed: %s\n", areaLabel().c_str(), messageRows().c_str());
    console.closingText.clear();
    return false;
  }
  closeListingFiles();
  switch (listState.lastPassEnd) {
    case PassEnd::Replaced:
      printSummary();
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
  int status = 0;
  try {
    for (int number : areaNumbers) {
      if (stopRequested()) endProgram(1);
      if (!runOneArea(number)) status = 1;
      std::fflush(stdout);
    }
  } catch (const ProgramEnd&) {
    PassEnd end = finishInterruptedPass();
    closeListingFiles();
    clearProgress();
    std::fprintf(stderr, "rezevori: stopped by %s; %s.\n", stopSignalName(), cp437ToUtf8(passEndText(end)).c_str());
    status = 1;
  }
  listState.passOperator = nullptr;
  listState.dryRun = false;
  return status;
}
