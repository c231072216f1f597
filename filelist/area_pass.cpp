// The pass over one area: the backup is linked to the listing, a new listing
// is written beside it line by line and takes the listing's place in one
// rename, so the listing on disk is always whole.
#include "filelist/area_pass.h"
#include "filelist/pass_parts.h"
#include "filelist/entry_step.h"
#include "filelist/list_format.h"
#include "filelist/pass_state.h"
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
#include "platform/program_end.h"
#include "platform/file_attributes.h"
#include "platform/run_lock.h"
#include "platform/signals.h"

// Every pass that got as far as its operator ends here, whatever way.
void recordPassEnd(Pass& pass, PassEnd end) {
  pass.result.end = end;
  passOperator(pass).passEnded();
}

namespace {
void reportPassEnd(Pass& pass, PassEnd end) {
  recordPassEnd(pass, end);
  if (end == PassEnd::LeftUnchanged && pass.result.note == PassNote::None)
    setFailure(pass, PassNote::WriteFailed, pass.listingName);
  else if (end == PassEnd::KeptAside)
    setFailure(pass, PassNote::KeptAside, pass.result.keptAsName);
}

// The refusals before anything is read: a CD-ROM area the configuration
// refuses, paths too long to form the listing's names.
bool areaRefused(Pass& pass) {
  const AreaRecord& area = pass.request.area;
  bool cdRom = area.cdRom;
  const char* number = area.number.c_str();
  char answer = programConfig.CdRomAnswer[0];
  if (cdRom && (answer == 'N' || answer == 'n')) {
    pass.result.note = PassNote::CdRomArea;
    pass.result.cdRomRefused = true;
    return true;
  }
  const char* tooLong = nullptr;
  int limit = 0;
  if (area.downloadPathTooLong) {
    tooLong = "Download Path";
    limit = DownloadPathMax;
  } else if (!formListingNames(cdRom, area.downloadPath.c_str(), programConfig.DisplayPath, number, pass.listingName,
                               pass.backupName)) {
    tooLong = "Display Path";
    limit = DisplayPathUsable;
  }
  if (!tooLong) return false;
  pass.result.note = PassNote::PathTooLong;
  pass.result.noteName = tooLong;
  pass.result.noteLimit = limit;
  return true;
}

// No listing, but nothing else under its name, in a directory that is
// there: --add-new can make the area's first listing.
bool listingCanBeMade(Pass& pass) {
  std::string host = hostPath(pass.listingName);
  struct stat st {};
  if (host.empty() || lstat(host.c_str(), &st) == 0 || errno != ENOENT) return false;
  return stat(directoryOf(host).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A listing that is not there: the area is not processed (the full-screen
// program ends on it, as it always has), unless new files are to be added.
bool requireListing(Pass& pass) {
  if (isPlainFile(pass.listingName)) return true;
  if (pass.request.addNewFiles && listingCanBeMade(pass)) {
    pass.listingNew = true;
    return true;
  }
  setFailure(pass, PassNote::OpenFailed, pass.listingName);
  std::string host = hostPath(pass.listingName);
  struct stat st {};
  std::string reason = host.empty() || stat(host.c_str(), &st) != 0 ? openFailureReason(pass.listingName, errno)
                                                                     : host + ": not a regular file";
  pass.result.refusal = "not processed: Error Opening: " + pass.listingName + ": " + reason;
  pass.result.listingMissing = true;
  return false;
}

// A pass that cannot start: nothing of it stays open, the message rows say
// why, and so does the batch report.
bool passNotStarted(Pass& pass, PassNote note, const std::string& name, const std::string& refusal) {
  closeListingFiles(pass);
  setFailure(pass, note, name);
  pass.result.refusal = "not processed: " + refusal;
  return false;
}

// A backup that is a link to the listing (a run killed before its rename
// left it so) is no other name of the board's: the commit makes it again.
void discountBackupLink(Pass& pass, struct stat& listing) {
  struct stat backup {};
  if (lstat(pass.backupHost.c_str(), &backup) == 0 && backup.st_dev == listing.st_dev &&
      backup.st_ino == listing.st_ino && listing.st_nlink > 1)
    --listing.st_nlink;
}

// An area's first listing: nothing to read, no backup to make; it is the
// run's own file, as the board's umask would make it.
bool openFirstListing(Pass& pass) {
  pass.backupFile = nullptr;
  pass.inputEnd = 0;
  pass.listingOwner = geteuid();
  pass.listingGroup = getegid();
  mode_t mask = umask(0);
  umask(mask);
  pass.listingMode = 0666 & ~mask;
  if (!createTemporaryListing(pass))
    return passNotStarted(pass, PassNote::OpenFailed, pass.listingName,
                          "the new listing " + pass.temporaryHost + " cannot be created");
  return true;
}

// The listing opened and the new listing created, every refusal decided
// before the old backup is touched; false after the message rows say why
// not.
bool openPassFiles(Pass& pass) {
  const std::string& listing = pass.listingName;
  if (pass.listingNew) return openFirstListing(pass);
  if (!openListing(pass))
    return passNotStarted(pass, PassNote::OpenFailed, listing,
                          "Error Opening: " + listing + ": " + openFailureReason(listing, errno));
  bool writing = !pass.request.dryRun;
  struct stat st {};
  fstat(fileno(pass.backupFile), &st);
  // A pass that may end writing nothing leaves such a pair to its commit.
  if (!writesFromStart(pass)) discountBackupLink(pass, st);
  else if (separateLinkedBackup(pass, st)) fstat(fileno(pass.backupFile), &st);
  std::string why = writing ? listingRefusal(st) : std::string();
  if (!why.empty())
    return passNotStarted(pass, PassNote::ListingUnsafe, listing,
                          "listing " + listing + " cannot be replaced: " + why);
  // A pass that may end writing nothing meets its backup only at the commit.
  why = writesFromStart(pass) ? backupRefusal(pass) : std::string();
  if (!why.empty())
    return passNotStarted(pass, PassNote::OldBackupStays, pass.backupName,
                          "old backup " + pass.backupName + " cannot be deleted: " + why);
  if (!createTemporaryListing(pass))
    return passNotStarted(pass, PassNote::OpenFailed, listing,
                          "the new listing " + pass.temporaryHost + " cannot be created");
  return true;
}
}  // namespace

void startPassState(Pass& pass) {
  pass.writeFailed = false;
  pass.backupOffset = 0;
  pass.lineOpen = false;
  pass.heldCarriageReturns = 0;
  pass.bytesWritten = 0;
  pass.pendingFrom = 0;
  pass.keptRuns.release();
  pass.result.keptAsName.clear();
  pass.result.skippedLines = 0;
  pass.result.addedFiles = 0;
  pass.result.notAdded.clear();
  pass.result.historyError.clear();
}

namespace {
void skipListingFileLine(Pass& pass) {
  char token[FileNameMax + 1];
  upperFirstToken(pass.listLine, pass.listLineLength, token);
  passOperator(pass).lineSkipped(token);
  ++pass.result.skippedLines;
  skipContinuationLines(pass);
}

// What the sink is told of a line that is no entry: its old bytes and what
// the new listing got for it (nothing when it was dropped).
void tellSinkOfLine(Pass& pass) {
  EntryInWork& entry = pass.entry;
  if (!pass.request.sink || (entry.oldBytes.empty() && entry.entryBytes.empty())) return;
  EntryOutcome line;
  line.kind = EntryKind::Line;
  line.decision.action = entry.entryBytes.empty() ? EntryAction::LeaveOut : EntryAction::Keep;
  line.oldBytes = entry.oldBytes;
  line.newBytes = entry.entryBytes;
  pass.request.sink(line);
  entry.oldBytes.clear();
  entry.entryBytes.clear();
}

// A line or entry the new listing got as it was read: where it lies in
// both, for an edit the board may make in it while the listing is replaced.
void noteKeptStretch(Pass& pass, long lineFrom, unsigned long long writtenBefore) {
  const EntryInWork& entry = pass.entry;
  if (pass.request.dryRun || entry.oldBytes.empty() || entry.oldBytes != entry.entryBytes) return;
  pass.keptRuns.add(KeptStretch{lineFrom, static_cast<long long>(writtenBefore),
                                      static_cast<long long>(entry.oldBytes.size())});
}

enum class LinesEnd { AllRead, WriteFailed, Stopped };

// Every line of the listing, each by its kind, until the last, a failed
// write or a stop (with the status the program ends with).
LinesEnd passOverLines(Pass& pass, int& stopStatus) {
  pass.entryCounter = 0;
  pass.entry.pipeRunEnd = 0;
  for (;;) {
    if (stopRequested()) {
      stopStatus = 1;
      return LinesEnd::Stopped;
    }
    // pendingFrom stays at the start of the line in hand until the line is
    // dealt with: an interruption carries it over as it was.
    long lineFrom = pass.backupOffset - pass.heldCarriageReturns;
    pass.entry.oldBytes.clear();
    pass.entry.entryBytes.clear();
    if (!readListLine(pass)) {
      // What a Ctrl-Z ends is dropped.
      if (pass.captureEntries)
        pass.entry.oldBytes = listingBytes(pass, lineFrom, static_cast<long>(std::min<long long>(pass.inputEnd, LONG_MAX)));
      tellSinkOfLine(pass);
      return LinesEnd::AllRead;
    }
    unsigned long long writtenBefore = pass.bytesWritten;
    LineClass kind = classifyLine(pass.listLine, pass.listLineLength);
    EntryStep step;
    switch (kind) {
      case ListingFileLine:
        skipListingFileLine(pass);
        break;
      case ContinuationLine:
        break;
      case OtherLine:
        writeListLine(pass);
        break;
      case EntryLine:
        step = handleEntryLine(pass);
        if (step.decision.action == EntryAction::Stop) {
          stopStatus = stopStatusOf(step.decision);
          return LinesEnd::Stopped;
        }
        break;
    }
    // A line dropped behind a cut piece must not glue what follows onto it.
    if (pass.bytesWritten == writtenBefore) endOpenLine(pass);
    noteKeptStretch(pass, lineFrom, writtenBefore);
    if (kind == EntryLine)
      tellSinkOfEntry(pass, step);
    else
      tellSinkOfLine(pass);
    if (pass.writeFailed) return LinesEnd::WriteFailed;
    pass.pendingFrom = pass.backupOffset;
  }
}

}  // namespace

// The request's settings are the pass's own from here on.
void beginPass(Pass& pass, const PassRequest& request) {
  pass.request = request;
  pass.request.sink = countingSink(pass, request.sink);
  pass.result = PassResult{};
  pass.listingNew = false;
  pass.captureEntries = true;  // the pass counts what it changed
  pass.rotateBackup = true;
}

namespace {
// The listing's names are formed and it is there: the pass may begin.
bool areaReady(Pass& pass) {
  const AreaRecord& area = pass.request.area;
  if (areaRefused(pass)) return false;
  passOperator(pass).areaOpened(area.number.c_str(), area.name.c_str(), area.cdRom);
  if (!downloadDirectoryReadable(pass, area.downloadPath.c_str()) || !requireListing(pass)) return false;
  // The host names are fixed now: the backup keeps the spelling an old
  // backup had, and the listing is never written under its own name.
  pass.listingHost = hostPath(pass.listingName);
  pass.backupHost = hostPath(pass.backupName);
  resolveListingTarget(pass);
  return passOperator(pass).mayStart(pass.targetHost, pass.result.refusal) && takeAreaLock(pass);
}

// The pass over the open listing; `stopStatus` is set when it was stopped
// and its end was the interrupted one.
PassEnd runOpenPass(Pass& pass, std::optional<int>& stopStatus) {
  startPassState(pass);
  deleteDescriptionFiles();
  passOperator(pass).passStarting(
      PassStart{pass.backupFile ? fileno(pass.backupFile) : -1, pass.inputEnd, pass.request.area.downloadPath});
  int status = 0;
  LinesEnd lines = passOverLines(pass, status);
  if (lines == LinesEnd::WriteFailed) return abandonPass(pass);
  if (lines == LinesEnd::Stopped || (pass.request.addNewFiles && !addNewFiles(pass, status))) {
    stopStatus = status;
    return finishInterruptedPass(pass);
  }
  // A write that failed among the new files fails the commit.
  return commitNewListing(pass);
}
}  // namespace

// The result as the caller keeps it: what the pass in work filled, with
// the names it worked under.
PassResult passResult(Pass& pass) {
  PassResult result = std::move(pass.result);
  pass.result = PassResult{};
  result.entries = pass.entryCounter;
  result.listingName = pass.listingName;
  result.backupName = pass.listingNew ? std::string() : pass.backupName;
  result.listingHost = pass.listingHost;
  return result;
}

namespace {
PassResult runPass(Pass& pass, const PassRequest& request) {
  beginPass(pass, request);
  if (!areaReady(pass)) return passResult(pass);
  pass.temporaryHost = temporaryListingName(pass.targetHost);
  // Left by runs that were killed: the listing itself is whole.
  if (!pass.request.dryRun) {
    removeStaleTemporaries(pass);
    if (!pass.request.historyDirectory.empty()) removeDeadTemporaries(passHistoryFolder(pass));
  }
  if (!openPassFiles(pass)) return passResult(pass);
  std::optional<int> stopStatus;
  PassEnd end = runOpenPass(pass, stopStatus);
  if (stopStatus) {
    pass.result.stopped = true;
    pass.result.stopStatus = *stopStatus;
    pass.result.endText = passEndText(pass, end);
    return passResult(pass);
  }
  reportPassEnd(pass, end);
  if (end == PassEnd::Replaced) {
    pass.result.note = PassNote::Done;
    pass.result.newFilesSought = pass.request.addNewFiles;
  }
  return passResult(pass);
}
}  // namespace

PassResult runAreaPass(const PassRequest& request) {
  Pass pass;
  try {
    return runPass(pass, request);
  } catch (ProgramEnd& end) {
    // The program ends outside the operator's questions: the listing in
    // work is completed first, and the end says what became of it.
    PassEnd finished = finishInterruptedPass(pass);
    if (end.passEndText.empty() && finished != PassEnd::NoPassOpen) end.passEndText = passEndText(pass, finished);
    // A listing that could not be replaced is a failure, however the program ends.
    if (pass.result.replaceFailed && end.status == 0) end.status = 1;
    throw;
  } catch (...) {
    finishInterruptedPass(pass);
    throw;
  }
}
