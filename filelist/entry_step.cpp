// The per-entry step: the entry in hand is handed to the operator, its
// decision is written by the one entry writer, and the caller's sink is told.
#include "filelist/entry_step.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "areas/area_file.h"
#include "console/console.h"
#include "description/buffer.h"
#include "filelist/extra_info.h"
#include "filelist/file_facts.h"
#include "filelist/list_format.h"
#include "filelist/list_state.h"
#include "filelist/pass.h"
#include "filelist/pass_operator.h"
#include "filelist/pipe_continuation.h"
#include "platform/file_io.h"
#include "platform/program_end.h"

namespace {
// The path the facts were looked up under, so the name is formed once.
void takeArchivePath() {
  const std::string& path = listState.entry.lookedUpPath;
  std::memcpy(listState.entry.ArchivePath, path.data(), path.size());
  listState.entry.ArchivePath[path.size()] = 0;
}

// The facts of the entry looked the file up under its archive path already.
bool fileMissing() {
  listState.entry.lookedUpPath.clear();
  return !listState.entry.lookedUpPlain;
}


void resetEditorPage() {
  description.editorPage = 0;
  description.firstShownLine = 0;
}

}  // namespace

std::string listingBytes(long from, long to) {
  std::string bytes(to > from ? static_cast<std::size_t>(to - from) : 0, '\0');
  if (!listState.backupFile || !readFully(fileno(listState.backupFile), bytes.data(), bytes.size(), from)) bytes.clear();
  return bytes;
}

void tellSinkOfEntry(const EntryStep& step) {
  if (!listState.request.sink) return;
  if (step.kind == EntryKind::New) listState.entry.oldBytes.clear();
  listState.request.sink(
      EntryOutcome{step.kind, step.name, step.decision, listState.entry.oldBytes, listState.entry.entryBytes});
  listState.entry.oldBytes.clear();
  listState.entry.entryBytes.clear();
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

PassOperator& passOperator() {
  return listState.request.passOperator ? *listState.request.passOperator : keeping;
}

void copyEntryUnchanged() { copyEntryWithFirstLine(listState.listLine, listState.listLineLength); }

void copyEntryWithFirstLine(const char* line, std::size_t length) {
  writeListingText(line, length);
  while (nextLineIsContinuation()) {
    readListLine();
    writeListLine();
  }
  // The entry is in the new listing now; an interruption resumes behind it.
  if (listState.backupFile) listState.pendingFrom = listState.backupOffset;
}

void writeDecidedEntry(const EntryDecision& decision, const char* fileName, bool listed) {
  switch (decision.action) {
    case EntryAction::Save:
      if (!decision.verbatim.empty()) {
        endOpenLine();
        writeListingBytes(decision.verbatim.data(), decision.verbatim.size());
        if (listed) skipContinuationLines();
        break;
      }
      if (listed) collectExtraInfo();
      writeEntry(fileName);
      break;
    case EntryAction::Keep:
      copyEntryUnchanged();
      break;
    case EntryAction::KeepFreshFacts: {
      std::size_t text = ownTextColumn(listState.listLine, listState.listLineLength);
      if (text == 0) {
        copyEntryUnchanged();
        break;
      }
      std::string line = fixedColumns(fileName);
      line.append(listState.listLine + text, listState.listLineLength - text);
      copyEntryWithFirstLine(line.data(), line.size());
      break;
    }
    case EntryAction::LeaveOut:
    case EntryAction::Stop:
      // A left-out entry takes its continuation lines with it now, so that
      // an interruption never hangs them on the entry before.
      if (listed) skipContinuationLines();
      break;
  }
}

namespace {
// The '|' lines directly after the entry line in hand, found before anyone
// asks whether the next line is the entry's.
void notePipeRun() {
  listState.entry.pipeRunEnd = 0;
  std::size_t length = listState.listLineLength;
  FILE* f = listState.backupFile;
  long long from = listState.backupOffset;
  if (!f || length == 0 || listState.listLine[length - 1] != '\n' || from >= listState.inputEnd) return;
  // Such a line begins with a blank: any other next line costs no read ahead.
  int next = getc_unlocked(f);
  if (next == EOF) return;
  ungetc(next, f);
  if (next == ' ') listState.entry.pipeRunEnd = from + static_cast<long long>(pipeRunLengthOf(f, from, listState.inputEnd));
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

EntryStep handleEntryLine() {
  notePipeRun();
  EntryStep step;
  upperFirstToken(listState.listLine, listState.listLineLength, step.name);
  std::size_t ordinal = listState.entryCounter++;
  computeFileFacts(step.name);
  takeArchivePath();
  step.kind = fileMissing() ? EntryKind::Missing : EntryKind::Listed;
  EntryInHand entry{step.name,          listState.entry.fileFacts, listState.entry.ArchivePath,
                    listState.listLine, listState.listLineLength,  ordinal};
  step.decision = askOperator([&] {
    return step.kind == EntryKind::Missing ? passOperator().missingFile(entry) : passOperator().existingFile(entry);
  });
  // The line in hand and all after it are carried over by the pass's end.
  if (step.decision.action == EntryAction::Stop) return step;
  writeDecidedEntry(step.decision, step.name, true);
  resetEditorPage();
  return step;
}

EntryDecision offerNewFile(const char* name) {
  EntryStep step;
  step.kind = EntryKind::New;
  std::snprintf(step.name, sizeof step.name, "%s", name);
  computeFileFacts(name);
  takeArchivePath();
  clearDescription();
  listState.entry.entryBytes.clear();
  EntryInHand entry{name, listState.entry.fileFacts, listState.entry.ArchivePath, "", 0, SIZE_MAX};
  step.decision = askOperator([&] { return passOperator().newFile(entry); });
  if (step.decision.action == EntryAction::Stop) return step.decision;
  if (step.decision.action == EntryAction::Save) {
    writeDecidedEntry(step.decision, name, false);
    ++listState.result.addedFiles;
  }
  tellSinkOfEntry(step);
  resetEditorPage();
  return step.decision;
}
