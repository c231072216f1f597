/*
 * Prints what became of a single-file pass and reduces it to one bool for the caller. The names
 * come first, each with its outcome, then the state of the listing. The result is true only if
 * every name was done and the listing part succeeded too. Names and messages are converted to the
 * chosen character set as they are printed.
 */
#include "single/single_report.h"

#include "areas/area_file.h"
#include "fullscreen/pass_message.h"

std::string singleAreaLabel(const AreaRecord& area, Charset charset) {
  return "area " + area.number + " " + cp437ToCharset(area.name, charset);
}

namespace {
// How the listing was left; false when it was not replaced.
bool reportListing(std::FILE* out, const SinglePassResult& result, bool dryRun, Charset charset) {
  const PassResult& pass = result.pass;
  std::string label = singleAreaLabel(result.area, charset);
  auto shown = [&](const std::string& text) { return cp437ToCharset(text, charset); };
  // A refusal carries its own text, so it is told before the general message for a pass that did
  // not finish.
  if (!pass.refusal.empty()) {
    std::fprintf(out, "%s: %s\n", label.c_str(), shown(pass.refusal).c_str());
    return false;
  }
  if (pass.end != PassEnd::Replaced) {
    std::fprintf(out, "%s: not processed: %s\n", label.c_str(), shown(messageText(passMessage(pass, result.area.number))).c_str());
    return false;
  }
  if (dryRun) {
    std::fputs(result.diff.c_str(), out);
    std::fprintf(out, "%s: dry run, nothing written\n", label.c_str());
    return true;
  }
  if (!result.changed) {
    std::fprintf(out, "%s: %s: nothing changed\n", label.c_str(), shown(pass.listingName).c_str());
    return true;
  }
  if (pass.backupName.empty())
    std::fprintf(out, "%s: %s made, the area had no listing\n", label.c_str(), shown(pass.listingName).c_str());
  else
    std::fprintf(out, "%s: %s written, the old one kept as %s\n", label.c_str(), shown(pass.listingName).c_str(),
                 shown(pass.backupName).c_str());
  if (!pass.historyError.empty())
    std::fprintf(out, "%s: history: the replaced listing could not be kept: %s\n", label.c_str(),
                 pass.historyError.c_str());
  // The listing is already written at this point; a failed history copy still makes the run count
  // as not done.
  return pass.historyError.empty();
}
}  // namespace

bool reportSinglePass(std::FILE* out, const SinglePassResult& result, bool dryRun, Charset charset) {
  std::string label = singleAreaLabel(result.area, charset);
  bool allDone = true;
  for (const NameOutcome& name : result.names) {
    std::fprintf(out, "%s: %s: %s\n", label.c_str(), cp437ToCharset(name.name, charset).c_str(), name.what.c_str());
    allDone = allDone && name.done;
  }
  // Called before the outcomes are combined, so the listing's state is printed even when a name
  // failed.
  bool written = reportListing(out, result, dryRun, charset);
  return written && allDone;
}
