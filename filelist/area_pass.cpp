// The pass over one area: the backup is linked to the listing, a new listing
// is written beside it line by line and takes the listing's place in one
// rename, so the listing on disk is always whole.
#include "filelist/area_pass.h"
#include "filelist/pass_parts.h"
#include "filelist/entry_step.h"
#include "filelist/list_format.h"
#include "filelist/list_state.h"
#include "filelist/new_files.h"
#include "filelist/pass.h"
#include "filelist/pass_operator.h"
#include "filelist/listing_guard.h"
#include "filelist/listing_history.h"
#include "filelist/pass_note.h"
#include "filelist/listing_backup.h"
#include "filelist/restore_carry.h"
#include "filelist/listing_recheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "config/config.h"
#include "areas/area_file.h"
#include "console/console.h"
#include "areas/screen_fields.h"
#include "description/buffer.h"
#include "description/extract.h"
#include "platform/file_io.h"
#include "platform/dosfs.h"
#include "platform/file_attributes.h"
#include "platform/run_lock.h"
#include "platform/signals.h"

namespace {
// The end of a pass that looked for new uploads counts them too.
PassMessage addedFilesMessage(const char* number) {
  PassMessage message;
  bool none = listState.entryCounter == 0 && listState.result.addedFiles == 0;
  if (none) message.foreground = 0x8F;
  message.first = std::string(none ? "No Files Found To Add In File Area #" : "No More Files Found In File Area #") +
                  number + ", " + std::to_string(listState.result.addedFiles) + " New File" +
                  (listState.result.addedFiles == 1 ? "" : "s") + " Added";
  if (!listState.result.notAdded.empty()) {
    std::string names;
    for (const std::string& name : listState.result.notAdded) names += (names.empty() ? "" : ", ") + name;
    message.second = "Not Added: " + names.substr(0, 58);
  }
  return message;
}
}  // namespace

// Every pass that got as far as its operator ends here, whatever way.
void recordPassEnd(PassEnd end) {
  listState.result.end = end;
  passOperator().passEnded();
}

namespace {
void reportPassEnd(PassEnd end) {
  recordPassEnd(end);
  if (end == PassEnd::LeftUnchanged && listState.result.message.first.empty())
    setFailure("Error Writing, Listing Left Unchanged:", listState.listingName);
  else if (end == PassEnd::KeptAside)
    setFailure("Listing Changed During The Pass, New Listing Kept As:", listState.result.keptAsName);
}

// The refusals before anything is read: a CD-ROM area the configuration
// refuses, paths too long to form the listing's names.
bool areaRefused(bool cdRom, const char* downloadPath, const char* number) {
  char answer = programConfig.CdRomAnswer[0];
  if (cdRom && (answer == 'N' || answer == 'n')) {
    listState.result.message = PassMessage{0x8F, std::string("File Area #") + number + " is A Cd-Rom Area!", ""};
    listState.result.cdRomRefused = true;
    return true;
  }
  const char* tooLong = nullptr;
  int limit = 0;
  if (downloadPathTooLong()) {
    tooLong = "Download Path";
    limit = DownloadPathMax;
  } else if (!formListingNames(cdRom, downloadPath, programConfig.DisplayPath, number, listState.listingName,
                               listState.backupName)) {
    tooLong = "Display Path";
    limit = DisplayPathUsable;
  }
  if (!tooLong) return false;
  listState.result.message = PassMessage{15, std::string(tooLong) + " Longer Than " + std::to_string(limit) + " Characters!",
                                         std::string("File Area #") + number + " Not Processed", false};
  return true;
}

// No listing, but nothing else under its name, in a directory that is
// there: --add-new can make the area's first listing.
bool listingCanBeMade() {
  std::string host = hostPath(listState.listingName);
  struct stat st {};
  if (host.empty() || lstat(host.c_str(), &st) == 0 || errno != ENOENT) return false;
  return stat(directoryOf(host).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A listing that is not there: the area is not processed (the full-screen
// program ends on it, as it always has), unless new files are to be added.
bool requireListing() {
  if (isPlainFile(listState.listingName)) return true;
  if (listState.request.addNewFiles && listingCanBeMade()) {
    listState.listingNew = true;
    return true;
  }
  setFailure("Error Opening:", listState.listingName);
  std::string host = hostPath(listState.listingName);
  struct stat st {};
  std::string reason = host.empty() || stat(host.c_str(), &st) != 0 ? openFailureReason(listState.listingName, errno)
                                                                     : host + ": not a regular file";
  listState.result.refusal = "not processed: Error Opening: " + listState.listingName + ": " + reason;
  listState.result.listingMissing = true;
  return false;
}

// A pass that cannot start: nothing of it stays open, the message rows say
// why, and so does the batch report.
bool passNotStarted(const char* first, const std::string& name, const std::string& refusal) {
  closeListingFiles();
  setFailure(first, name);
  listState.result.refusal = "not processed: " + refusal;
  return false;
}

// A backup that is a link to the listing (a run killed before its rename
// left it so) is no other name of the board's: the commit makes it again.
void discountBackupLink(struct stat& listing) {
  struct stat backup {};
  if (lstat(listState.backupHost.c_str(), &backup) == 0 && backup.st_dev == listing.st_dev &&
      backup.st_ino == listing.st_ino && listing.st_nlink > 1)
    --listing.st_nlink;
}

// An area's first listing: nothing to read, no backup to make; it is the
// run's own file, as the board's umask would make it.
bool openFirstListing() {
  listState.backupFile = nullptr;
  listState.inputEnd = 0;
  listState.listingOwner = geteuid();
  listState.listingGroup = getegid();
  mode_t mask = umask(0);
  umask(mask);
  listState.listingMode = 0666 & ~mask;
  if (!createTemporaryListing())
    return passNotStarted("Error Opening:", listState.listingName,
                          "the new listing " + listState.temporaryHost + " cannot be created");
  return true;
}

// The listing opened and the new listing created, every refusal decided
// before the old backup is touched; false after the message rows say why
// not.
bool openPassFiles() {
  const std::string& listing = listState.listingName;
  if (listState.listingNew) return openFirstListing();
  if (!openListing())
    return passNotStarted("Error Opening:", listing,
                          "Error Opening: " + listing + ": " + openFailureReason(listing, errno));
  bool writing = !listState.request.dryRun;
  struct stat st {};
  fstat(fileno(listState.backupFile), &st);
  // A pass that may end writing nothing leaves such a pair to its commit.
  if (!writesFromStart()) discountBackupLink(st);
  else if (separateLinkedBackup(st)) fstat(fileno(listState.backupFile), &st);
  std::string why = writing ? listingRefusal(st) : std::string();
  if (!why.empty())
    return passNotStarted("Listing Cannot Be Replaced Safely, Not Processed:", listing,
                          "listing " + listing + " cannot be replaced: " + why);
  // A pass that may end writing nothing meets its backup only at the commit.
  why = writesFromStart() ? backupRefusal() : std::string();
  if (!why.empty())
    return passNotStarted("Old Backup Cannot Be Deleted, Listing Left Unchanged:", listState.backupName,
                          "old backup " + listState.backupName + " cannot be deleted: " + why);
  if (!createTemporaryListing())
    return passNotStarted("Error Opening:", listing,
                          "the new listing " + listState.temporaryHost + " cannot be created");
  return true;
}
}  // namespace

void startPassState() {
  listState.writeFailed = false;
  listState.backupOffset = 0;
  listState.lineOpen = false;
  listState.heldCarriageReturns = 0;
  listState.bytesWritten = 0;
  listState.pendingFrom = 0;
  listState.keptRuns.release();
  listState.result.keptAsName.clear();
  listState.result.skippedLines = 0;
  listState.result.addedFiles = 0;
  listState.result.notAdded.clear();
  listState.result.historyError.clear();
}

namespace {
void skipListingFileLine() {
  char token[FileNameMax + 1];
  upperFirstToken(listState.listLine, listState.listLineLength, token);
  passOperator().lineSkipped(token);
  ++listState.result.skippedLines;
  skipContinuationLines();
}

// What the sink is told of a line that is no entry: its old bytes and what
// the new listing got for it (nothing when it was dropped).
void tellSinkOfLine() {
  EntryInWork& entry = listState.entry;
  if (!listState.request.sink || (entry.oldBytes.empty() && entry.entryBytes.empty())) return;
  EntryOutcome line;
  line.kind = EntryKind::Line;
  line.decision.action = entry.entryBytes.empty() ? EntryAction::LeaveOut : EntryAction::Keep;
  line.oldBytes = entry.oldBytes;
  line.newBytes = entry.entryBytes;
  listState.request.sink(line);
  entry.oldBytes.clear();
  entry.entryBytes.clear();
}

// A line or entry the new listing got as it was read: where it lies in
// both, for an edit the board may make in it while the listing is replaced.
void noteKeptStretch(long lineFrom, unsigned long long writtenBefore) {
  const EntryInWork& entry = listState.entry;
  if (listState.request.dryRun || entry.oldBytes.empty() || entry.oldBytes != entry.entryBytes) return;
  listState.keptRuns.add(KeptStretch{lineFrom, static_cast<long long>(writtenBefore),
                                      static_cast<long long>(entry.oldBytes.size())});
}

enum class LinesEnd { AllRead, WriteFailed, Stopped };

// Every line of the listing, each by its kind, until the last, a failed
// write or a stop (with the status the program ends with).
LinesEnd passOverLines(int& stopStatus) {
  listState.entryCounter = 0;
  listState.entry.pipeRunEnd = 0;
  for (;;) {
    if (stopRequested()) {
      stopStatus = 1;
      return LinesEnd::Stopped;
    }
    // pendingFrom stays at the start of the line in hand until the line is
    // dealt with: an interruption carries it over as it was.
    long lineFrom = listState.backupOffset - listState.heldCarriageReturns;
    listState.entry.oldBytes.clear();
    listState.entry.entryBytes.clear();
    if (!readListLine()) {
      // What a Ctrl-Z ends is dropped.
      if (listState.captureEntries)
        listState.entry.oldBytes = listingBytes(lineFrom, static_cast<long>(std::min<long long>(listState.inputEnd, LONG_MAX)));
      tellSinkOfLine();
      return LinesEnd::AllRead;
    }
    unsigned long long writtenBefore = listState.bytesWritten;
    LineClass kind = classifyLine(listState.listLine, listState.listLineLength);
    EntryStep step;
    switch (kind) {
      case ListingFileLine:
        skipListingFileLine();
        break;
      case ContinuationLine:
        break;
      case OtherLine:
        writeListLine();
        break;
      case EntryLine:
        step = handleEntryLine();
        if (step.decision.action == EntryAction::Stop) {
          stopStatus = stopStatusOf(step.decision);
          return LinesEnd::Stopped;
        }
        break;
    }
    // A line dropped behind a cut piece must not glue what follows onto it.
    if (listState.bytesWritten == writtenBefore) endOpenLine();
    noteKeptStretch(lineFrom, writtenBefore);
    if (kind == EntryLine)
      tellSinkOfEntry(step);
    else
      tellSinkOfLine();
    if (listState.writeFailed) return LinesEnd::WriteFailed;
    listState.pendingFrom = listState.backupOffset;
  }
}

PassMessage passDoneMessage(const char* number) {
  if (listState.request.addNewFiles) {
    PassMessage message = addedFilesMessage(number);
    message.foregroundAfter = 15;
    return message;
  }
  if (listState.entryCounter == 0)
    return PassMessage{0x8F, std::string("No Files Found To Add In File Area #") + number, "", true, 15};
  return PassMessage{-1, std::string("No More Files Found In File Area #") + number, "", true, 15};
}
}  // namespace

// The request's settings are the pass's own from here on.
void beginPass(const PassRequest& request) {
  listState.request = request;
  listState.request.sink = countingSink(request.sink);
  listState.result = PassResult{};
  listState.listingNew = false;
  listState.captureEntries = true;  // the pass counts what it changed
  listState.rotateBackup = true;
}

namespace {
// The listing's names are formed and it is there: the pass may begin.
bool areaReady(const char* downloadPath, bool cdRom) {
  const char* number = areas.AreaNumberText;
  if (areaRefused(cdRom, downloadPath, number)) return false;
  passOperator().areaOpened(number, areas.AreaName, cdRom);
  if (!downloadDirectoryReadable(downloadPath) || !requireListing()) return false;
  // The host names are fixed now: the backup keeps the spelling an old
  // backup had, and the listing is never written under its own name.
  listState.listingHost = hostPath(listState.listingName);
  listState.backupHost = hostPath(listState.backupName);
  resolveListingTarget();
  return passOperator().mayStart(listState.result.refusal) && takeAreaLock(number);
}

// The pass over the open listing; `stopStatus` is set when it was stopped
// and its end was the interrupted one.
PassEnd runOpenPass(std::optional<int>& stopStatus) {
  startPassState();
  deleteDescriptionFiles();
  passOperator().passStarting();
  int status = 0;
  LinesEnd lines = passOverLines(status);
  if (lines == LinesEnd::WriteFailed) return abandonPass();
  if (lines == LinesEnd::Stopped || (listState.request.addNewFiles && !addNewFiles(status))) {
    stopStatus = status;
    return finishInterruptedPass();
  }
  // A write that failed among the new files fails the commit.
  return commitNewListing();
}
}  // namespace

// The result as the caller keeps it: what the pass in work filled, with
// the names it worked under.
PassResult passResult() {
  PassResult result = std::move(listState.result);
  listState.result = PassResult{};
  result.entries = listState.entryCounter;
  result.listingName = listState.listingName;
  result.backupName = listState.listingNew ? std::string() : listState.backupName;
  result.listingHost = listState.listingHost;
  return result;
}

std::string messageText(const PassMessage& message) {
  // What rows 22 and 23 hold from column 6 to 74.
  std::string text;
  for (const std::string* row : {&message.first, &message.second}) {
    std::string part = row->substr(0, 69);
    part.erase(part.find_last_not_of(' ') + 1);
    if (part.empty()) continue;
    if (!text.empty()) text += ' ';
    text += part;
  }
  return text;
}

PassResult runAreaPass(const PassRequest& request) {
  beginPass(request);
  takeAreaName();
  const char* downloadPath = takeDownloadPath();
  if (!areaReady(downloadPath, isCdRomArea())) return passResult();
  listState.temporaryHost = temporaryListingName(listState.targetHost);
  // Left by runs that were killed: the listing itself is whole.
  if (!listState.request.dryRun) {
    removeStaleTemporaries();
    if (!listState.request.historyDirectory.empty()) removeDeadTemporaries(passHistoryFolder());
  }
  if (!openPassFiles()) return passResult();
  std::optional<int> stopStatus;
  PassEnd end = runOpenPass(stopStatus);
  if (stopStatus) {
    listState.result.stopped = true;
    listState.result.stopStatus = *stopStatus;
    listState.result.endText = passEndText(end);
    return passResult();
  }
  reportPassEnd(end);
  if (end == PassEnd::Replaced) listState.result.message = passDoneMessage(areas.AreaNumberText);
  PassMessage& message = listState.result.message;
  if (end == PassEnd::Replaced && !listState.result.lateNote.empty()) {
    message.second = listState.result.lateNote;
    message.secondIsBoardText = true;
  } else if (end == PassEnd::Replaced && !listState.result.historyError.empty()) {
    // The listing is replaced; only its copy in the history is missing.
    const std::string& error = listState.result.historyError;
    std::size_t reason = error.rfind(": ");
    message.second = "History Copy Failed: " + (reason == std::string::npos ? error : error.substr(reason + 2));
    message.secondIsBoardText = false;
  }
  return passResult();
}
