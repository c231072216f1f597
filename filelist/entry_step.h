// The per-entry step of the pass and the one entry writer.
#pragma once
#include <cstddef>
#include <string>

#include "filelist/pass_state.h"
#include "filelist/pass.h"
#include "filelist/pass_operator.h"

struct PassOperator;

// What became of an entry, for the sink.
struct EntryStep {
  EntryKind kind = EntryKind::Listed;
  char name[FileNameMax + 1] = {};
  EntryDecision decision;
};
// The entry line in hand: its facts, the operator's decision written.
EntryStep handleEntryLine(Pass& pass);
// The sink told of the entry: the bytes read and written for it.
void tellSinkOfEntry(Pass& pass, const EntryStep& step);
// Bytes from..to of the listing the pass reads, as they stand (CR included).
std::string listingBytes(Pass& pass, long from, long to);
// A new upload offered to the operator, added when it saves it; the
// operator's decision (a Stop ends the offers).
EntryDecision offerNewFile(Pass& pass, const char* name);
// The status a program stopped by `decision` ends with.
inline int stopStatusOf(const EntryDecision& decision) { return decision.endStatus >= 0 ? decision.endStatus : 0; }
// What the operator decided for `entry`, written: `listed` for an entry of
// the listing (its continuation lines follow the line in hand), else a new
// file. The words and facts are the decision's (the facts the entry's own
// when it names none).
void writeDecidedEntry(Pass& pass, const EntryDecision& decision, const EntryInHand& entry, bool listed);
void copyEntryUnchanged(Pass& pass);
// The same with another first line in place of the one in hand.
void copyEntryWithFirstLine(Pass& pass, const char* line, std::size_t length);
// The operator the pass in work asks.
PassOperator& passOperator(Pass& pass);
