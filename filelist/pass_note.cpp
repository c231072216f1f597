/*
 * Tallies rewritten and dropped entries as their outcomes go by, then copies the totals into the
 * record kept with the replaced listing. That record is complete only after the last entry was
 * reported.
 */
#include "filelist/pass_note.h"

#include <utility>

#include "filelist/pass_state.h"

namespace {
void countEntry(const EntryOutcome& entry, PassResult& result) {
  if (entry.kind != EntryKind::Listed && entry.kind != EntryKind::Missing) return;
  // Told apart by their bytes: an entry written afresh may be what stood there.
  if (entry.newBytes.empty() && !entry.oldBytes.empty()) ++result.removedEntries;
  else if (entry.newBytes != entry.oldBytes) ++result.changedEntries;
}
}  // namespace

EntrySink countingSink(Pass& pass, EntrySink inner) {
  // The sink holds the pass by reference and must not outlive it; the inner sink is moved in.
  return [&pass, inner = std::move(inner)](const EntryOutcome& entry) {
    countEntry(entry, pass.result);
    if (inner) inner(entry);
  };
}

ReplacedBy passReplacedBy(Pass& pass) {
  const PassResult& result = pass.result;
  ReplacedBy run;
  run.mode = pass.request.runMode;
  run.options = pass.request.runOptions;
  run.changed = result.changedEntries;
  run.removed = result.removedEntries;
  run.added = result.addedFiles;
  run.skippedLines = result.skippedLines;
  run.carriedOver = static_cast<long long>(result.carriedOver.size());
  return run;
}
