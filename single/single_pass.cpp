// The operator of the single-file passes: the entries the plans name are
// decided by their plan, every other entry is kept byte for byte.
#include "single/single_pass.h"

#include <cstdio>
#include <cstring>

#include "batch/extraction_pool.h"
#include "batch/listing_diff.h"
#include "description/buffer.h"
#include "description/description_load.h"
#include "description/description_worth.h"
#include "description/editor.h"
#include "description/extract.h"
#include "description/outcome.h"
#include "description/utf8_description.h"
#include "filelist/pass_operator.h"
#include "fullscreen/screen_operator.h"
#include "platform/ascii.h"
#include "platform/program_end.h"
#include "platform/signals.h"
#include "single/edit_entry.h"

namespace {
// The given words into the description buffer, read as the words of a
// description file are (control bytes filtered, the run's format).
DescriptionLoad loadGivenText(const std::string& text) {
  // The buffer is shared by the whole program, so the words of the entry before must be cleared
  // first.
  clearDescription();
  return loadDescriptionBytes(text, static_cast<DescriptionFormat>(description.descriptionFormat));
}

bool bufferEmpty() {
  for (int i = 0; i < DescriptionLines; ++i)
    if (description.DescriptionBuffer[i][0] != 0) return false;
  return true;
}

// Decides each entry the area pass hands over, by looking up its plan. `names` refers to the
// result's own list, so outcomes land there as they happen; both the request and that list must
// outlive the operator.
struct SingleFileOperator final : PassOperator {
  const SinglePassRequest& request;
  std::vector<NameOutcome>& names;
  ExtractionPool pool;

  SingleFileOperator(const SinglePassRequest& r, std::vector<NameOutcome>& n) : request(r), names(n) {}

  // The keys are upper-cased, so a name in another case finds no plan. The pointer leads into the
  // request's map; null means the name was not asked for.
  const EntryPlan* planOf(const char* name) const {
    auto it = request.plans.find(name);
    return it == request.plans.end() ? nullptr : &it->second;
  }

  void said(const char* name, const std::string& what, bool done) { names.push_back({name, what, done}); }

  // Only a Describe plan without text reads archives, so passes that remove, bring or edit do not
  // start the pool.
  bool needsArchives() const {
    for (const auto& [name, plan] : request.plans)
      if (plan.kind == EntryPlan::Describe && !plan.textGiven) return true;
    return false;
  }

  // The editor's screen shows the area as the pass's editor does.
  void areaOpened(const char* number, const char* name, bool cdRom) override {
    for (const auto& [planned, plan] : request.plans)
      if (plan.kind == EntryPlan::Edit) return screenOperator().areaOpened(number, name, cdRom);
  }

  void passStarting(const PassStart& start) override {
    if (needsArchives()) startExtractionPool(pool, start, 1);
  }
  void passEnded() override { stopExtractionPool(pool); }

  // The archive's words into the buffer, as the batch reads them; `worth`
  // says why a description file's bytes were not taken.
  ExtractionOutcome loadArchiveWords(const char* name, const char* dosPath, std::string& worth) {
    clearDescription();
    DescriptionSource source = batchSource(name, dosPath);
    if (source.kind == DescriptionSource::None) return source.outcome;
    if (needsDirectory(source) && pool.ownDirectory.empty()) return ExtractionOutcome::DirectoryFailed;
    FetchedDescription fetched = fetchHere(pool, source);
    // A stop during the fetch ends the program with status 1, before unfinished words can reach an
    // entry.
    if (fetched.stopped || stopRequested()) endProgram(1);
    DescriptionLoad load;
    loadFetchedDescription(fetched, &load);
    // Words that are no words never stand in for the sysop's.
    if (load.worth != DescriptionWorth::Text) {
      // The emptied buffer is what makes loadWords treat this file as having no description;
      // `worth` carries the reason to its message.
      clearDescription();
      worth = std::string("description ") + worthText(load.worth);
    }
    return fetched.outcome;
  }

  // The plan's words into the buffer; false (and said why) when there are none.
  bool loadWords(const EntryPlan& plan, const EntryInHand& entry, bool listed, std::string& what) {
    if (plan.textGiven) {
      DescriptionLoad load = loadGivenText(plan.text);
      // Only one of the two cuts is told; the limit on the number of lines comes first.
      if (load.cutAtLimit) what = " (cut to " + std::to_string(EditorLines) + " lines)";
      else if (load.cutLines > 0) what = " (" + std::to_string(load.cutLines) + " lines cut at 44 characters)";
    } else {
      std::string worth;
      ExtractionOutcome why = loadArchiveWords(entry.name, entry.archivePath, worth);
      // A failed extraction counts as no words even when something reached the buffer.
      if (bufferEmpty() || outcomeIsFailure(why)) {
        what = " (" + (worth.empty() ? outcomeText(why, "") : worth) + ")";
        // A listed entry keeps its old words, so the caller is told false. A new file has none to
        // lose: it goes on with an empty buffer, gets the placeholder below, and the reason stays
        // in `what`.
        if (listed) return false;
        clearDescription();
      }
    }
    // Given text can also end up here, when it is empty or nothing of it is left after filtering.
    if (bufferEmpty()) std::snprintf(description.DescriptionBuffer[0], DescriptionLineBytes, "%s", NoDescriptionText);
    return true;
  }

  EntryDecision describe(const EntryPlan& plan, const EntryInHand& entry, bool listed) {
    // Keeping the entry is what a plan without `listedToo` asks for, so this counts as done. An
    // import without `replace` takes this way.
    if (listed && !plan.listedToo) {
      said(entry.name, "already listed, entry kept", true);
      return {EntryAction::Keep};
    }
    std::string what;
    if (!loadWords(plan, entry, listed, what)) {
      said(entry.name, "no description in its archive" + what + ", entry kept", false);
      return {EntryAction::Keep};
    }
    said(entry.name, (listed ? "described" : "added") + what, true);
    return saveWords(description.DescriptionBuffer);
  }

  // Entries without a plan are kept and not reported. Describe leaves the switch and goes to
  // describe(), which newFile uses too, there with `listed` false.
  EntryDecision existingFile(const EntryInHand& entry) override {
    const EntryPlan* plan = planOf(entry.name);
    if (!plan) return {EntryAction::Keep};
    switch (plan->kind) {
      case EntryPlan::Remove:
        said(entry.name, "removed", true);
        return {EntryAction::LeaveOut};
      case EntryPlan::Bring:
        said(entry.name, "already listed, entry kept", true);
        return {EntryAction::Keep};
      case EntryPlan::Edit: {
        // The editor leaves its words in the shared buffer, and they are used only when it ended
        // with a save. Leaving without one is the user's choice and counts as done.
        EditEnd end = editListedEntry(entry);
        said(entry.name, end == EditEnd::Saved ? "described" : "left as it was", true);
        return end == EditEnd::Saved ? saveWords(description.DescriptionBuffer) : EntryDecision{EntryAction::Keep};
      }
      case EntryPlan::Describe:
        break;
    }
    return describe(*plan, entry, true);
  }

  // The listing has the entry but the disk lacks the file. Only Remove can act on that; any other
  // plan keeps the entry and counts as not done.
  EntryDecision missingFile(const EntryInHand& entry) override {
    const EntryPlan* plan = planOf(entry.name);
    if (!plan) return {EntryAction::Keep};
    if (plan->kind == EntryPlan::Remove) {
      said(entry.name, "removed (its file was not in the download directory)", true);
      return {EntryAction::LeaveOut};
    }
    said(entry.name, "not in the download directory, entry kept", false);
    return {EntryAction::Keep};
  }

  EntryDecision newFile(const EntryInHand& entry) override {
    const EntryPlan* plan = planOf(entry.name);
    // A new file without a plan stays unlisted, although the pass was told to add new files. A
    // Remove plan is not reported here, and sayUnmet later says that the name is not listed.
    if (!plan || plan->kind == EntryPlan::Remove) return {EntryAction::LeaveOut};
    if (plan->kind == EntryPlan::Edit) {
      said(entry.name, "not listed; --describe or --add adds it", false);
      return {EntryAction::LeaveOut};
    }
    if (plan->kind == EntryPlan::Bring) {
      said(entry.name, "added", true);
      // The entry goes in as the other area's listing held it, without passing through the
      // description buffer.
      EntryDecision decision{EntryAction::Save};
      decision.verbatim = plan->entryBytes;
      return decision;
    }
    if (!plan->addWhenNew) return {EntryAction::LeaveOut};
    return describe(*plan, entry, false);
  }
};

bool met(const std::vector<NameOutcome>& names, const std::string& name) {
  for (const NameOutcome& n : names)
    if (n.name == name) return true;
  return false;
}

// The pass's names are upper-cased here to match the plans' keys.
bool refused(const PassResult& pass, const std::string& name) {
  for (const std::string& n : pass.notAdded)
    if (upperAscii(n) == name) return true;
  return false;
}

// Each planned name the pass never came to, said why.
void sayUnmet(const SinglePassRequest& request, SinglePassResult& result) {
  // When the listing was not replaced, a name not met says nothing about the area, and the report
  // gives the pass's own reason instead.
  if (result.pass.end != PassEnd::Replaced) return;
  for (const auto& [name, plan] : request.plans) {
    if (met(result.names, name)) continue;
    // Remove and Edit need an entry, so not meeting one means that the name is not listed.
    // Describe and Bring need a file, which was either refused for its name or not there.
    std::string what = plan.kind == EntryPlan::Remove || plan.kind == EntryPlan::Edit ? "not listed"
                       : refused(result.pass, name) ? "not added: the name cannot stand in a listing"
                                                    : "not in the download directory";
    result.names.push_back({name, what, false});
  }
}
}  // namespace

std::string textAsListingBytes(const std::string& given) {
  std::string cp437;
  // The bytes must come back unchanged when they cannot be converted, since importForeignList
  // takes any difference as proof of UTF-8.
  return cp437FromUtf8(given, cp437) ? cp437 : given;
}

SinglePassResult runSingleFilePass(const SinglePassRequest& request) {
  SinglePassResult result;
  result.area = request.area;
  SingleFileOperator op(request, result.names);
  StreamedDiff diff;
  diff.charset = request.charset;
  bool anyNew = false;
  // New files matter to every kind but Remove. Edit needs them too, so that newFile can answer for
  // a file that is there but not listed.
  for (const auto& [name, plan] : request.plans) anyNew = anyNew || plan.kind != EntryPlan::Remove;
  PassRequest pass;
  pass.area = request.area;
  pass.passOperator = &op;
  pass.dryRun = request.dryRun;
  pass.addNewFiles = anyNew;
  pass.waitForLock = request.waitForLock;
  pass.leaveEqualListing = true;  // a command that changes nothing leaves the board as it was
  pass.historyDirectory = request.historyDirectory;
  pass.historyKeep = request.historyKeep;
  pass.runMode = request.runMode;
  pass.runOptions = request.runOptions;
  // The lambda holds references to `result`, `diff` and `request`, so it may be called only while
  // this function runs. A single entry whose bytes differ marks the listing as changed, also in a
  // dry run.
  pass.sink = [&](const EntryOutcome& entry) {
    if (entry.oldBytes != entry.newBytes) result.changed = true;
    if (request.dryRun) addToDiff(diff, entry.oldBytes, entry.newBytes);
  };
  result.pass = runAreaPass(pass);
  // The pass has ended the stopped listing; the command goes no further.
  if (result.pass.stopped) endProgramAfterPass(result.pass.stopStatus, result.pass.endText);
  finishDiff(diff);
  if (request.dryRun && diff.headed) {
    std::string label = cp437ToCharset(result.pass.listingName, request.charset);
    result.diff = "--- " + label + "\n+++ " + label + " (new)\n" + diff.text;
  }
  // Comes after the pass because it needs both the operator's outcomes and the way the pass ended.
  sayUnmet(request, result);
  return result;
}
