#include "batch/batch_pass.h"

#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "config/config.h"
#include "batch/listing_diff.h"
#include "areas/area_file.h"
#include "console/console.h"
#include "description/archive_reader.h"
#include "description/buffer.h"
#include "description/editor.h"
#include "filelist/pass.h"
#include "description/extract.h"
#include "description/outcome.h"
#include "filelist/area_pass.h"
#include "filelist/file_facts.h"
#include "filelist/list_format.h"
#include "filelist/pass_operator.h"
#include "fullscreen/pass_message.h"
#include "platform/file_io.h"
#include "platform/dosfs.h"
#include "platform/signals.h"
#include "platform/spawn.h"
#include "platform/ascii.h"

BatchState batchState;

void resetBatchState() {
  stopExtractionPool(batchState.pool);
  if (batchState.diff.out) std::fclose(batchState.diff.out);
  batchState.diff = StreamedDiff{};
  batchState.settings = BatchSettings{};
  batchState.counts = BatchCounts{};
  batchState.progressShown = false;
  if (batchState.notes) std::fclose(batchState.notes);
  batchState.notes = nullptr;
  batchState.notesSpooled = 0;
  batchState.notesHeld.clear();
  batchState.notesFailed = false;
  batchState.areaNews = batchState.anythingPrinted = false;
  batchState.missingPrograms.clear();
  batchState.directoryProblemSaid = false;
  batchState.fewerWorkersSaid = false;
  batchState.shortageSaid = false;
  batchState.runFailed = false;
  batchState.totals = BatchCounts{};
  batchState.totalAdded = batchState.areasDone = 0;
}

// A count wins over a percentage, and the default applies only when both are negative. Divisions
// round down: 25% of 30 entries allows 7, and by default 11 entries allow 5 while 10 entries allow
// all 10, so that small areas are not blocked.
std::size_t removalCap(const BatchSettings& settings, std::size_t entries) {
  if (settings.maxRemoveCount >= 0) return static_cast<std::size_t>(settings.maxRemoveCount);
  if (settings.maxRemovePercent >= 0) return entries * static_cast<std::size_t>(settings.maxRemovePercent) / 100;
  return entries > 10 ? entries / 2 : entries;
}

namespace {
// Board text as the run's output shows it.
std::string shown(std::string_view bytes) { return cp437ToCharset(bytes, batchState.settings.charset); }

// A listed file's name as the listing holds it, where the output takes the
// listing's bytes.
std::string shownName(const char* name) { return batchState.settings.listingBytes ? std::string(name) : shown(name); }

std::string areaLabel() { return "area " + batchState.area.number + " " + shown(batchState.area.name); }

// The blanks between the two carriage returns wipe the line and leave the cursor at its start.
// Call this before writing anything else to standard error, or the message lands behind the
// progress text.
void clearProgress() {
  if (!batchState.progressShown) return;
  std::fprintf(stderr, "\r%79s\r", "");
  batchState.progressShown = false;
}

void showProgress(const char* fileName) {
  unsigned entries = batchState.entriesInPass;
  if (batchState.settings.quiet || !isatty(2)) return;
  auto now = std::chrono::steady_clock::now();
  if (batchState.progressShown && now - batchState.lastProgress < std::chrono::milliseconds(100)) return;
  batchState.lastProgress = now;
  double seconds = std::chrono::duration<double>(now - batchState.areaStart).count();
  double rate = seconds > 0 ? entries / seconds : 0;
  char line[200];
  std::snprintf(line, sizeof line, "%s: %u of %zu entries, %s, %.0f/s", areaLabel().c_str(), entries,
                listingEntries(batchState.pool), shown(fileName).c_str(), rate);
  std::fprintf(stderr, "\r%-79.79s", line);
  batchState.progressShown = true;
}

// The spool cannot take a line (a full /tmp): said once, and the lines
// from here on are kept in memory instead of being lost.
void spoolFailed(int error) {
  if (batchState.notesFailed) return;
  batchState.notesFailed = true;
  clearProgress();
  std::fprintf(stderr, "rezevori: the report's per-file lines cannot be spooled to a temporary file: %s; "
               "they are kept in memory\n", std::strerror(error));
}

void noteLine(const std::string& line) {
  if (!batchState.notes && !batchState.notesFailed) {
    batchState.notes = temporaryFile();
    if (!batchState.notes) spoolFailed(errno);
  }
  if (batchState.notes && !batchState.notesFailed) {
    // Flushed a line at a time: a line the spool took is whole in it.
    if (std::fprintf(batchState.notes, "%s\n", line.c_str()) >= 0 && std::fflush(batchState.notes) == 0) {
      batchState.notesSpooled = std::ftell(batchState.notes);
      return;
    }
    spoolFailed(errno);
  }
  batchState.notesHeld.push_back(line);
}

// What a line after an area's summary tells the sysop.
enum class NoteKind {
  Change,   // changed, added, removed: news, not a fault
  Lasting,  // kept for a reason the next run meets again (a damaged archive, such a name)
  Failure,  // something for the sysop to see to
};

void note(const char* fileName, const std::string& what, NoteKind kind) {
  if (kind != NoteKind::Lasting) batchState.areaNews = true;
  if (kind == NoteKind::Change && batchState.settings.namesFailuresOnly) return;
  noteLine(std::string("  ") + shownName(fileName) + ": " + what);
}

// Outcomes that the archive or its name will give again on every run:
// keeping the old entry is all there is to do, and no fault of the run.
bool outcomeLasts(ExtractionOutcome why) {
  switch (why) {
    case ExtractionOutcome::NameRefused:
    case ExtractionOutcome::ArchiveDamaged:
    case ExtractionOutcome::ArchiveEncrypted:
    case ExtractionOutcome::TooLarge:
    case ExtractionOutcome::KilledAtMemoryLimit:
    case ExtractionOutcome::Unopenable:
      return true;
    default:
      return false;
  }
}

std::string outcomeWords(const EntryDecision& d) {
  if (d.why == ExtractionOutcome::DirectoryFailed) return "no private directory for the unpacker";
  if (d.why == ExtractionOutcome::NameRefused) return "name not handed to an unpacker";
  return outcomeText(d.why, d.unpacker);
}

// What a temporary file holds, to standard output; the file is emptied.
void clearNotes() {
  if (batchState.notes) {
    std::rewind(batchState.notes);
    (void)!ftruncate(fileno(batchState.notes), 0);
    std::clearerr(batchState.notes);
  }
  batchState.notesSpooled = 0;
  batchState.notesHeld.clear();
}

void printSpooled(std::FILE* file) {
  if (!file) return;
  std::fflush(stdout);
  std::rewind(file);
  char chunk[1 << 16];
  while (std::size_t got = std::fread(chunk, 1, sizeof chunk, file)) std::fwrite(chunk, 1, got, stdout);
  std::rewind(file);
  (void)!ftruncate(fileno(file), 0);
}

// The area's per-file lines: those the spool took, then those kept in memory.
void printNotes() {
  std::fflush(stdout);
  if (FILE* file = batchState.notes) {
    char chunk[1 << 16];
    for (long at = 0; at < batchState.notesSpooled;) {
      std::size_t want = static_cast<std::size_t>(std::min<long>(sizeof chunk, batchState.notesSpooled - at));
      ssize_t got = pread(fileno(file), chunk, want, at);
      if (got <= 0) break;
      std::fwrite(chunk, 1, static_cast<std::size_t>(got), stdout);
      at += got;
    }
  }
  for (const std::string& line : batchState.notesHeld) std::printf("%s\n", line.c_str());
  clearNotes();
}

// A program that cannot be started is said once (`where` it was looked
// for); its archives are named.
void sayMissingOnce(const std::string& program, const char* where, const char* fileName) {
  auto& missing = batchState.missingPrograms;
  if (std::find(missing.begin(), missing.end(), program) != missing.end()) return;
  missing.push_back(program);
  const char* dot = std::strchr(fileName, '.');
  clearProgress();
  std::fprintf(stderr, "rezevori: %s not found %s; %s descriptions are not read\n", program.c_str(), where,
               dot ? upperAscii(std::string(dot)).c_str() : "its");
  batchState.runFailed = true;
}

// Where a missing program was looked for.
const char* placeOf(const char* program) {
  if (std::strcmp(program, ArchiveReaderName) == 0) return "beside the program";
  return std::strcmp(program, "libarchive") == 0 ? "on this system" : "on PATH";
}

bool unpackerThere(const DescriptionSource& source, const char* fileName, EntryDecision& decision) {
  std::string program = source.unpackerName;
  if (program.empty() || programFound(program)) return true;
  sayMissingOnce(program, "on PATH", fileName);
  decision.why = ExtractionOutcome::UnpackerMissing;
  decision.unpacker = source.unpackerName;
  return false;
}

// An unpacker that could not start for want of processes, memory or
// descriptors: its cause said once in the run; the entry was tried again.
void sayShortage() {
  std::size_t workers = 0;
  std::string cause = takeShortageNews(batchState.pool, workers);
  if (cause.empty() || batchState.shortageSaid) return;
  batchState.shortageSaid = true;
  clearProgress();
  std::fprintf(stderr, "rezevori: an unpacker could not be started (%s); the run goes on with %zu unpacker %s\n",
               cause.c_str(), workers > 0 ? workers : 1, workers > 1 ? "workers" : "at a time");
}

// The file's description into the buffer, from the read-ahead where it
// foresaw entry `ordinal` from the same source, else unpacked here.
EntryDecision loadDescriptionOf(const char* fileName, const char* dosPath, std::size_t ordinal) {
  EntryDecision decision;
  DescriptionSource source = batchSource(fileName, dosPath);
  // Why nothing is read, when nothing is: a name no unpacker is handed.
  decision.why = source.outcome;
  if (!unpackerThere(source, fileName, decision)) source = {};
  if (needsDirectory(source) && batchState.pool.ownDirectory.empty()) {
    decision.why = ExtractionOutcome::DirectoryFailed;
    source = {};
  }
  FetchedDescription fetched;
  bool fetching = source.kind != DescriptionSource::None;
  if (fetching && !takePrefetched(batchState.pool, ordinal, fileName, source, fetched))
    fetched = fetchHere(batchState.pool, source);
  if (fetched.stopped || stopRequested()) {
    decision.action = EntryAction::Stop;
    decision.endStatus = 1;
    return decision;
  }
  if (fetching) {
    decision.why = fetched.outcome;
    decision.unpacker = fetched.unpacker;
    if (fetched.outcome == ExtractionOutcome::UnpackerMissing) sayMissingOnce(fetched.unpacker, placeOf(fetched.unpacker), fileName);
  }
  sayShortage();
  // Tried again with one unpacker at a time and still refused: the sysop
  // has to give the run more processes, memory or descriptors.
  if (decision.why == ExtractionOutcome::StartRefused) batchState.runFailed = true;
  loadFetchedDescription(fetched, &decision.load);
  // Words that are no words never stand in for the sysop's.
  if (decision.load.worth != DescriptionWorth::Text) clearDescription();
  return decision;
}

// Whether --remove-missing stays within its cap here; counted before
// anything on the board is touched.
bool removalWithinCap(const std::string& listingFile, std::string& refusal) {
  if (!batchState.settings.removeMissing) return true;
  std::size_t entries = 0, missing = 0;
  if (FILE* listing = std::fopen(listingFile.c_str(), "rbe")) {
    forEachEntryNameOf(listing, LLONG_MAX, [&](const char* name) {
      ++entries;
      if (!lookUpListedFile(listedFilePath(batchState.area.downloadPath, name)).plain) ++missing;
    });
    std::fclose(listing);
  }
  if (missing <= removalCap(batchState.settings, entries)) return true;
  refusal = "not processed: " + std::to_string(missing) + " of " + std::to_string(entries) +
            " entries are missing; --max-remove 100% to remove them";
  return false;
}

// The cap holds for what the pass itself removed too: files that went while
// it ran (a directory unmounted or emptied meanwhile) never cost the area
// its entries.
bool removalsWithinCap(std::string& refusal) {
  std::size_t removed = batchState.removedInPass, entries = batchState.entriesInPass;
  if (removed == 0) return true;
  const std::string& downloadPath = batchState.area.downloadPath;
  DirectoryCheck check = checkDosDirectory(downloadPath.c_str());
  if (!check.readable) {
    // Descriptors run out, say, is no directory that went away.
    refusal = "not processed: download directory " + downloadPath +
              (check.missing ? " went away during the pass (" : " cannot be read again to check the removals (") +
              check.reason + "); nothing was written";
    return false;
  }
  if (removed <= removalCap(batchState.settings, entries)) return true;
  refusal = "not processed: " + std::to_string(removed) + " of " + std::to_string(entries) +
            " entries went missing during the pass; nothing was written; --max-remove 100% to remove them";
  return false;
}

// No description to take: the entry stays, with the file's size and date
// when asked and its columns are laid out as this tool writes them.
EntryDecision keptWithoutDescription(const EntryInHand& entry, EntryDecision decision) {
  decision.action = EntryAction::Keep;
  if (!batchState.settings.refreshSizes) return decision;
  if (ownTextColumn(entry.firstLine, entry.firstLineLength) == 0)
    decision.foreignColumns = true;
  else
    decision.action = EntryAction::KeepFreshFacts;
  return decision;
}

// Unpackers are short: more than eight at once gain nothing and crowd the
// board's machine.
int defaultJobs() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)); }

// Fewer workers than asked for (memory, processes): said once; the run
// goes on with those that started and its status is not touched by it.
void sayFewerWorkers() {
  const ExtractionPool& pool = batchState.pool;
  if (pool.startError.empty() || batchState.fewerWorkersSaid) return;
  batchState.fewerWorkersSaid = true;
  clearProgress();
  std::fprintf(stderr, "rezevori: %zu of %zu unpacker workers could be started (%s); the run goes on with %s\n",
               pool.workers.size(), pool.workersWanted, pool.startError.c_str(),
               pool.workers.empty() ? "its own thread" : "those");
}

struct BatchOperator final : PassOperator {
  bool mayStart(const std::string& listingFile, std::string& refusal) override { return removalWithinCap(listingFile, refusal); }
  bool mayCommit(std::string& refusal) override { return removalsWithinCap(refusal); }

  void passStarting(const PassStart& start) override {
    batchState.removedInPass = 0;
    batchState.entriesInPass = 0;
    int jobs = batchState.settings.jobs > 0 ? batchState.settings.jobs
                                            : defaultJobs();
    startExtractionPool(batchState.pool, start, jobs, batchState.settings.changedOnly);
    sayFewerWorkers();
    if (!batchState.pool.ownDirectory.empty() || batchState.directoryProblemSaid) return;
    batchState.directoryProblemSaid = true;
    clearProgress();
    std::fprintf(stderr, "rezevori: no private directory can be made in the working directory: %s; "
                 "descriptions are not read\n", batchState.pool.directoryError.c_str());
    batchState.runFailed = true;
  }

  EntryDecision existingFile(const EntryInHand& entry) override {
    EntryDecision decision{EntryAction::Keep};
    batchState.entriesInPass = static_cast<unsigned>(entry.ordinal + 1);
    if (batchState.settings.changedOnly && entryHoldsFacts(entry.firstLine, entry.firstLineLength, entry.facts)) {
      entryReached(batchState.pool, entry.ordinal);
      decision.unread = true;
    } else {
      decision = loadDescriptionOf(entry.name, entry.archivePath, entry.ordinal);
      if (decision.action == EntryAction::Stop) return decision;
      entryReached(batchState.pool, entry.ordinal);
      // What could not be read never stands in for the sysop's words.
      if (description.DescriptionBuffer[0][0] == 0 || outcomeIsFailure(decision.why)) {
        decision = keptWithoutDescription(entry, decision);
      } else {
        decision.action = EntryAction::Save;
        decision.words = &description.DescriptionBuffer;
      }
    }
    showProgress(entry.name);
    return decision;
  }

  EntryDecision missingFile(const EntryInHand& entry) override {
    batchState.entriesInPass = static_cast<unsigned>(entry.ordinal + 1);
    entryReached(batchState.pool, entry.ordinal);
    showProgress(entry.name);
    if (!batchState.settings.removeMissing) return {EntryAction::Keep};
    ++batchState.removedInPass;
    return {EntryAction::LeaveOut};
  }

  // Added with its description, or with the text an empty first line saves.
  EntryDecision newFile(const EntryInHand& entry) override {
    EntryDecision decision = loadDescriptionOf(entry.name, entry.archivePath, SIZE_MAX);  // no read-ahead for these
    if (decision.action == EntryAction::Stop) return decision;
    if (description.DescriptionBuffer[0][0] == 0)
      std::snprintf(description.DescriptionBuffer[0], DescriptionLineBytes, "%s", NoDescriptionText);
    decision.action = EntryAction::Save;
    decision.words = &description.DescriptionBuffer;
    showProgress(entry.name);
    return decision;
  }

  void passEnded() override {
    // The jobs belong to this area's listing, so the pool does not outlive the pass.
    stopExtractionPool(batchState.pool);
    clearProgress();
  }
};
BatchOperator batchOperator;

// "1 entry", "2 entries"; nothing for none.
std::string counted(unsigned long long n, const char* one, const char* many) {
  if (n == 0) return {};
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A description that was not taken for want of words, or that did not fit
// the lines as it stood.
void reportLoad(const EntryOutcome& entry) {
  const DescriptionLoad& load = entry.decision.load;
  if (load.worth != DescriptionWorth::Text) {
    bool added = entry.kind == EntryKind::New;
    note(entry.name,
         std::string("description ") + worthText(load.worth) +
             (added ? ", added as \"" + std::string(NoDescriptionText) + "\"" : ", old entry kept"),
         NoteKind::Lasting);
    return;
  }
  if (entry.decision.action != EntryAction::Save) return;
  // A shape the listing already holds is met again every night: no news.
  NoteKind kind = entry.newBytes != entry.oldBytes ? NoteKind::Change : NoteKind::Lasting;
  if (load.wrappedLines > 0) note(entry.name, counted(load.wrappedLines, "line", "lines") + " wrapped", kind);
  if (load.cutLines > 0) note(entry.name, counted(load.cutLines, "line", "lines") + " cut at 44 characters", kind);
  if (load.cutAtLimit) note(entry.name, "description longer than 100 lines, cut", kind);
}

// The report's view of each entry: its count, and a line naming the file
// where its description could not be read or it was removed.
void reportEntry(const EntryOutcome& entry) {
  const EntryDecision& d = entry.decision;
  // the sysop has to give the run more descriptors or memory
  if (d.why == ExtractionOutcome::DirectoryUnread) batchState.runFailed = true;
  if (outcomeIsFailure(d.why))
    note(entry.name, outcomeWords(d) + (entry.kind == EntryKind::New ? ", added without its description" : ", old entry kept"),
         outcomeLasts(d.why) ? NoteKind::Lasting : NoteKind::Failure);
  if (d.foreignColumns)
    note(entry.name, "size and date columns not as this tool writes them, entry kept as it stood", NoteKind::Lasting);
  BatchCounts& c = batchState.counts;
  if (entry.kind == EntryKind::Missing) {
    bool removed = d.action == EntryAction::LeaveOut;
    ++(removed ? c.missingRemoved : c.missingKept);
    if (removed) note(entry.name, "missing, removed", NoteKind::Change);
  } else if (entry.kind == EntryKind::Listed) {
    // Told apart by their bytes: a regenerated entry may be what stood there.
    if (entry.newBytes != entry.oldBytes) {
      ++c.changed;
      note(entry.name, "changed", NoteKind::Change);
    } else {
      ++(outcomeIsFailure(d.why) ? c.notRead : c.unchanged);
    }
  } else if (entry.kind == EntryKind::New && d.action == EntryAction::Save) {
    note(entry.name, "added", NoteKind::Change);
  }
  reportLoad(entry);
}

// A dry run's diff: written by the pass as it went, shown after the summary.
bool diffWanted() { return batchState.settings.dryRun && !batchState.settings.summariesOnly; }

void startDiff() {
  StreamedDiff& d = batchState.diff;
  if (d.out) std::fclose(d.out);
  d = StreamedDiff{};
  d.charset = batchState.settings.charset;
  d.listingBytes = batchState.settings.listingBytes;
  if (diffWanted()) d.out = temporaryFile();
}

void printDiff(const PassResult& result) {
  StreamedDiff& d = batchState.diff;
  if (!d.out) return;
  finishDiff(d);
  if (d.headed) {
    std::string name = shown(result.listingName);
    std::printf("--- %s\n+++ %s (new)\n", name.c_str(), name.c_str());
    printSpooled(d.out);
  }
  std::fclose(d.out);
  d.out = nullptr;
}

void takeEntry(const EntryOutcome& entry) {
  reportEntry(entry);
  if (batchState.diff.out) addToDiff(batchState.diff, entry.oldBytes, entry.newBytes);
}

constexpr std::size_t ShortestCutName = 12;  // an area's name is never cut shorter, "..." included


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
  // Starting from 0ULL makes the whole sum 64 bits wide, so adding the unsigned counts cannot
  // wrap. Skipped lines are no entries and stay out.
  return 0ULL + c.changed + c.unchanged + c.notRead + c.missingKept + c.missingRemoved + added;
}

// Counts that leave no room behind `lead` (`width` characters) go on in
// indented lines of their own, cut after a comma.
std::string wrappedCounts(std::string lead, std::size_t width, std::string counts) {
  // `width` is passed separately because `lead` may hold several bytes per character in UTF-8.
  // With a width of 30 and 60 characters of counts, the cut is the last ", " that starts at
  // position 50 or before; the rest goes on after four blanks. Each turn shortens the counts, and
  // text without a separator is left as long as it is.
  for (std::size_t cut; width + counts.size() > 80 && (cut = counts.rfind(", ", 80 - width)) != std::string::npos;) {
    lead += counts.substr(0, cut + 1) + "\n    ";
    // The comma stays at the end of the line above; the comma and its blank are both dropped from
    // what remains.
    counts.erase(0, cut + 2);
    width = 4;
  }
  return lead + counts;
}

// "area 3 Games: 120 entries: 80 changed, ...". The name is cut only where
// that keeps the whole line within 80 characters; where the counts go on
// in a line of their own anyway, it stays whole.
std::string areaTotalsLine(const PassResult& result) {
  const BatchCounts& c = batchState.counts;
  unsigned long long entries = entriesOf(c, result.addedFiles);
  std::string counts = entries == 0 ? "no entries" : counted(entries, "entry", "entries");
  std::string parts = countsText(c, result.addedFiles, result.skippedLines);
  if (!parts.empty()) counts += ": " + parts;
  std::string head = "area " + batchState.area.number + " ";
  std::string name = batchState.area.name;  // one character per byte, whatever the charset
  std::size_t room = 80 > head.size() + 2 + counts.size() ? 80 - head.size() - 2 - counts.size() : 0;
  if (name.size() > room && room >= ShortestCutName) name = name.substr(0, room - 3) + "...";
  return wrappedCounts(head + shown(name) + ": ", head.size() + name.size() + 2, counts);
}

void addToTotals(const PassResult& result) {
  const BatchCounts& c = batchState.counts;
  BatchCounts& t = batchState.totals;
  t.changed += c.changed;
  t.unchanged += c.unchanged;
  t.notRead += c.notRead;
  t.missingKept += c.missingKept;
  t.missingRemoved += c.missingRemoved;
  batchState.totalAdded += result.addedFiles;
  ++batchState.areasDone;
}

void printSummary(const PassResult& result) {
  std::printf("%s\n", areaTotalsLine(result).c_str());
  if (batchState.settings.dryRun)
    std::printf("  dry run, nothing written\n");
  else if (result.nothingWritten)
    std::printf("  unchanged, nothing written\n");
  else if (result.backupName.empty())
    std::printf("  new listing, no backup\n");
  else
    std::printf("  backup %s\n", shown(result.backupName).c_str());
  printNotes();
  for (const std::string& name : result.notAdded)
    std::printf("  %s: not added, the name cannot stand in a listing\n", shown(name).c_str());
  printDiff(result);
}

// The run's last line: its totals over every area, and the time it took.
void printRunTotals() {
  const BatchCounts& t = batchState.totals;
  unsigned long long entries = entriesOf(t, batchState.totalAdded);
  // Skipped lines are not summed over the run, hence the 0.
  std::string parts = countsText(t, batchState.totalAdded, 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - batchState.runStart).count();
  char time[32];
  std::snprintf(time, sizeof time, "; %.1f s", seconds);
  std::string lead = "total: " + (batchState.areasDone == 0 ? "no areas" : counted(batchState.areasDone, "area", "areas")) + ", ";
  // The time is joined with "; " and so never parted from the last count when the line is wrapped
  // at ", ".
  std::string counts = (entries == 0 ? "no entries" : counted(entries, "entry", "entries")) +
                       (parts.empty() ? "" : ": " + parts) + time;
  std::printf("%s\n", wrappedCounts(lead, lead.size(), counts).c_str());
}

PassRequest areaRequest() {
  const BatchSettings& settings = batchState.settings;
  PassRequest request;
  request.area = batchState.area;
  request.passOperator = &batchOperator;
  request.dryRun = settings.dryRun;
  request.leaveEqualListing = true;  // a night with nothing new leaves the board as it was
  request.addNewFiles = settings.addNew;
  request.waitForLock = settings.waitForLock;
  request.waitLimitSeconds = settings.waitLimitSeconds;
  request.historyDirectory = settings.historyDirectory;
  request.historyKeep = settings.historyKeep;
  request.sink = takeEntry;
  request.runMode = "batch";
  request.runOptions = settings.runOptions;
  return request;
}

// Whether a quiet run has anything to say of the area.
bool areaHasNews(const PassResult& result) {
  const BatchCounts& c = batchState.counts;
  return batchState.areaNews || c.changed > 0 || c.missingRemoved > 0 || result.addedFiles > 0 ||
         !result.historyError.empty() || !result.lateNote.empty();
}

// A quiet run says nothing of an area that was processed and holds no news
// (nor of a CD-ROM area the configuration leaves alone): what was spooled
// for it is dropped.
bool keptQuiet(const PassResult& result) {
  if (!batchState.settings.quiet || !result.refusal.empty()) return false;
  bool quietEnd = result.end == PassEnd::NoPassOpen ? result.cdRomRefused
                                                    : result.end == PassEnd::Replaced && !areaHasNews(result);
  if (!quietEnd) return false;
  clearNotes();
  return true;
}

// How the pass went, from its result; false when the area failed.
bool reportArea(const PassResult& result) {
  if (result.refusal.empty() && result.end == PassEnd::Replaced) addToTotals(result);
  if (keptQuiet(result)) return true;
  batchState.anythingPrinted = true;
  if (!result.refusal.empty()) {
    std::printf("%s: %s\n", areaLabel().c_str(), shown(result.refusal).c_str());
    return false;
  }
  switch (result.end) {
    case PassEnd::Replaced:
      printSummary(result);
      if (!result.lateNote.empty()) {
        // An entry the board was still writing is not in the new listing;
        // an edit it made meanwhile that was carried over is news only.
        noteLine("  " + shown(result.lateNote));
        if (!result.lateEditCarried) batchState.runFailed = true;
      }
      if (result.historyError.empty()) return true;
      // The listing is in place; only its generation is missing.
      noteLine("  history: the replaced listing could not be kept: " + result.historyError);
      batchState.runFailed = true;
      return true;
    case PassEnd::NoPassOpen:
      std::printf("%s: not processed: %s\n", areaLabel().c_str(), shown(messageText(passMessage(result, batchState.area.number))).c_str());
      // Refused CD-ROM areas are the configuration's choice, not a failure.
      return result.cdRomRefused;
    default:
      std::printf("%s: %s\n", areaLabel().c_str(), shown(messageText(passMessage(result, batchState.area.number))).c_str());
      return false;
  }
}

// One area; false when it could not be processed. A stopped pass has ended
// its listing already and is handed back in `stopped`, unreported.
bool runOneArea(int number, std::optional<PassResult>& stopped) {
  batchState.area = readArea(number);
  batchState.counts = BatchCounts{};
  batchState.areaNews = false;
  clearNotes();
  batchState.areaStart = std::chrono::steady_clock::now();
  startDiff();
  PassResult result = runAreaPass(areaRequest());
  if (result.stopped) {
    stopped = std::move(result);
    return false;
  }
  // Nothing of a refused area was written: its per-file lines would say
  // otherwise.
  if (!result.refusal.empty()) clearNotes();
  bool processed = reportArea(result);
  startDiff();  // a diff of an area that was not processed is dropped
  return processed;
}
// What a stop left of the area in work: a dry run never wrote anything, and
// a listing the pass found equal to its new one was not touched.
std::string stoppedPassText(const PassResult& pass) {
  if (batchState.settings.dryRun) return "dry run, nothing written";
  if (pass.end == PassEnd::Replaced && pass.nothingWritten)
    return shown("area " + batchState.area.number + "'s listing " + pass.listingName +
                 " is unchanged; nothing written");
  return shown(pass.endText.empty() ? NoPassText : pass.endText);
}

// The run ends at a stop, between areas or within one.
int stopRun(const PassResult& pass) {
  clearProgress();
  std::fprintf(stderr, "rezevori: stopped by %s; %s.\n", stopSignalName(), stoppedPassText(pass).c_str());
  return 1;
}
}  // namespace

int runBatchAreas(const std::vector<int>& areaNumbers) {
  batchState.runStart = std::chrono::steady_clock::now();
  DescriptionFormat format = batchState.settings.descriptionFormat;
  description.descriptionFormat = format;
  description.lineFormat = format == Joined ? LineByLine : format;
  int status = 0;
  for (int number : areaNumbers) {
    if (stopRequested()) return stopRun(PassResult{});
    std::optional<PassResult> stopped;
    if (!runOneArea(number, stopped)) status = 1;
    if (stopped) return stopRun(*stopped);
    printNotes();
    std::fflush(stdout);
  }
  // A quiet run without news prints nothing at all, so cron sends no mail.
  if (!batchState.settings.quiet || batchState.anythingPrinted || status != 0 || batchState.runFailed)
    printRunTotals();
  return batchState.runFailed ? 1 : status;
}
