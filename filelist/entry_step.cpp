// The per-entry step: the entry in hand is handed to the operator, its
// decision is written by the one entry writer, and the caller's sink is told.
#include "filelist/entry_step.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "areas/area_file.h"
#include "console/console.h"
#include "filelist/extra_info.h"
#include "filelist/file_facts.h"
#include "filelist/list_format.h"
#include "filelist/pass_state.h"
#include "filelist/pass.h"
#include "filelist/pass_operator.h"
#include "filelist/pipe_continuation.h"
#include "platform/file_io.h"
#include "platform/program_end.h"

namespace {
// A Save that names no words writes an empty description.
const DescriptionText NoWords = {};

// The path the facts were looked up under, so the name is formed once.
void takeArchivePath(Pass& pass) {
  const std::string& path = pass.entry.file.path;
  std::memcpy(pass.entry.ArchivePath, path.data(), path.size());
  pass.entry.ArchivePath[path.size()] = 0;
}

// The facts of the entry looked the file up under its archive path already.
bool fileMissing(Pass& pass) {
  pass.entry.file.path.clear();
  return !pass.entry.file.plain;
}

}  // namespace

std::string listingBytes(Pass& pass, long from, long to) {
  std::string bytes(to > from ? static_cast<std::size_t>(to - from) : 0, '\0');
  if (!pass.backupFile || !readFully(fileno(pass.backupFile), bytes.data(), bytes.size(), from)) bytes.clear();
  return bytes;
}

std::string bytesAfter(const EntryInHand& entry, std::size_t most) {
  long long to = std::min<long long>(entry.listingEnd, entry.following + static_cast<long long>(most));
  std::string bytes(to > entry.following ? static_cast<std::size_t>(to - entry.following) : 0, '\0');
  if (entry.listingFd < 0 || !readFully(entry.listingFd, bytes.data(), bytes.size(), entry.following)) bytes.clear();
  return bytes;
}

void tellSinkOfEntry(Pass& pass, const EntryStep& step) {
  if (!pass.request.sink) return;
  if (step.kind == EntryKind::New) pass.entry.oldBytes.clear();
  pass.request.sink(
      EntryOutcome{step.kind, step.name, step.decision, pass.entry.oldBytes, pass.entry.entryBytes});
  pass.entry.oldBytes.clear();
  pass.entry.entryBytes.clear();
}

namespace {
// Who decides when the request names no one: every entry stays as listed
// (a restore asks for no entries at all).
struct KeepingOperator final : PassOperator {
  EntryDecision existingFile(const EntryInHand&) override { return {EntryAction::Keep}; }
  EntryDecision missingFile(const EntryInHand&) override { return {EntryAction::Keep}; }
  EntryDecision newFile(const EntryInHand&) override { return {EntryAction::LeaveOut}; }
};
KeepingOperator keeping;
}  // namespace

PassOperator& passOperator(Pass& pass) {
  return pass.request.passOperator ? *pass.request.passOperator : keeping;
}

void copyEntryUnchanged(Pass& pass) { copyEntryWithFirstLine(pass, pass.listLine, pass.listLineLength); }

void copyEntryWithFirstLine(Pass& pass, const char* line, std::size_t length) {
  writeListingText(pass, line, length);
  while (nextLineIsContinuation(pass)) {
    readListLine(pass);
    writeListLine(pass);
  }
  // The entry is in the new listing now; an interruption resumes behind it.
  if (pass.backupFile) pass.pendingFrom = pass.backupOffset;
}

void writeDecidedEntry(Pass& pass, const EntryDecision& decision, const EntryInHand& entry, bool listed) {
  const char* fileName = entry.name;
  const FileFacts& facts = decision.facts ? *decision.facts : entry.facts;
  switch (decision.action) {
    case EntryAction::Save:
      if (!decision.verbatim.empty()) {
        endOpenLine(pass);
        writeListingBytes(pass, decision.verbatim.data(), decision.verbatim.size());
        if (listed) skipContinuationLines(pass);
        break;
      }
      writeEntry(pass, fileName, facts, decision.words ? *decision.words : NoWords,
                 listed ? collectExtraInfo(pass) : ExtraInfo{});
      break;
    case EntryAction::Keep:
      copyEntryUnchanged(pass);
      break;
    case EntryAction::KeepFreshFacts: {
      std::size_t text = ownTextColumn(pass.listLine, pass.listLineLength);
      if (text == 0) {
        copyEntryUnchanged(pass);
        break;
      }
      std::string line = fixedColumns(fileName, facts);
      line.append(pass.listLine + text, pass.listLineLength - text);
      copyEntryWithFirstLine(pass, line.data(), line.size());
      break;
    }
    case EntryAction::LeaveOut:
    case EntryAction::Stop:
      // A left-out entry takes its continuation lines with it now, so that
      // an interruption never hangs them on the entry before.
      if (listed) skipContinuationLines(pass);
      break;
  }
}

namespace {
// The '|' lines directly after the entry line in hand, found before anyone
// asks whether the next line is the entry's.
void notePipeRun(Pass& pass) {
  pass.entry.pipeRunEnd = 0;
  std::size_t length = pass.listLineLength;
  FILE* f = pass.backupFile;
  long long from = pass.backupOffset;
  if (!f || length == 0 || pass.listLine[length - 1] != '\n' || from >= pass.inputEnd) return;
  // Such a line begins with a blank: any other next line costs no read ahead.
  int next = getc_unlocked(f);
  if (next == EOF) return;
  ungetc(next, f);
  if (next == ' ') pass.entry.pipeRunEnd = from + static_cast<long long>(pipeRunLengthOf(f, from, pass.inputEnd));
}
}  // namespace

namespace {
// The operator's decision; an end of the program met while it decides (a
// signal during a prompt or an unpacker) is a Stop with that end's status,
// so that the pass itself ends the listing in work.
template <typename Ask>
EntryDecision askOperator(Ask ask) {
  try {
    return ask();
  } catch (const ProgramEnd& end) {
    EntryDecision stop{EntryAction::Stop};
    stop.endStatus = end.status;
    return stop;
  }
}
}  // namespace

EntryStep handleEntryLine(Pass& pass) {
  notePipeRun(pass);
  EntryStep step;
  upperFirstToken(pass.listLine, pass.listLineLength, step.name);
  std::size_t ordinal = pass.entryCounter++;
  computeFileFacts(pass.request.area.downloadPath, step.name, pass.entry.file);
  takeArchivePath(pass);
  bool unknown = pass.entry.file.unknown;
  step.kind = fileMissing(pass) && !unknown ? EntryKind::Missing : EntryKind::Listed;
  EntryInHand entry{step.name,     pass.entry.file.facts, pass.entry.ArchivePath, pass.listLine, pass.listLineLength,
                    ordinal,       pass.backupFile ? fileno(pass.backupFile) : -1,  pass.backupOffset, pass.inputEnd};
  if (unknown) {
    // Nobody is asked about a file nothing is known of: its entry stays.
    step.decision = EntryDecision{EntryAction::Keep};
    step.decision.why = ExtractionOutcome::DirectoryUnread;
    step.decision.unread = true;
  } else {
    step.decision = askOperator([&] {
      return step.kind == EntryKind::Missing ? passOperator(pass).missingFile(entry) : passOperator(pass).existingFile(entry);
    });
  }
  // The line in hand and all after it are carried over by the pass's end.
  if (step.decision.action == EntryAction::Stop) return step;
  writeDecidedEntry(pass, step.decision, entry, true);
  return step;
}

EntryDecision offerNewFile(Pass& pass, const char* name) {
  EntryStep step;
  step.kind = EntryKind::New;
  std::snprintf(step.name, sizeof step.name, "%s", name);
  computeFileFacts(pass.request.area.downloadPath, name, pass.entry.file);
  takeArchivePath(pass);
  pass.entry.entryBytes.clear();
  EntryInHand entry{name, pass.entry.file.facts, pass.entry.ArchivePath, "", 0, SIZE_MAX};
  step.decision = askOperator([&] { return passOperator(pass).newFile(entry); });
  if (step.decision.action == EntryAction::Stop) return step.decision;
  if (step.decision.action == EntryAction::Save) {
    writeDecidedEntry(pass, step.decision, entry, false);
    ++pass.result.addedFiles;
  }
  tellSinkOfEntry(pass, step);
  return step.decision;
}
