/*
 * Carries out one parsed command on the board's listings. runSingleFileCommand opens the board,
 * sets the shared description format, chooses the area and hands the run to the command's handler;
 * the pass report then decides the exit status. A SingleRun carries charset, configuration path
 * and area along and is filled in that order, because baseRequest copies from it. runEditCommand
 * skips the opening step, needs the area database open already, and leaves its messages in the
 * closing text.
 */
#include "app/single_file_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/board_open.h"
#include "app/command_line.h"
#include "app/single_file_line.h"
#include "console/console.h"
#include "description/buffer.h"
#include "areas/area_file.h"
#include "areas/screen_fields.h"
#include "config/config.h"
#include "filelist/area_pass.h"
#include "filelist/file_facts.h"
#include "filelist/list_format.h"
#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/dosfs.h"
#include "platform/program_end.h"
#include "platform/signals.h"
#include "single/import_list.h"
#include "single/move_file.h"
#include "single/single_report.h"

namespace {
constexpr int UsageStatus = 2;

// Holds the line by reference, so the line must outlive the run. The area stays empty for --move,
// which names two areas and passes their numbers on instead.
struct SingleRun {
  const SingleFileLine& line;
  Charset charset = Charset::Utf8;
  std::string configPath;
  AreaRecord area;  // the one the command names
};

std::string shown(const SingleRun& run, const std::string& bytes) { return cp437ToCharset(bytes, run.charset); }

// The configuration and the area database; the exit status when they
// cannot be opened, else -1.
int openRunBoard(SingleRun& run) {
  // The locale's charset is the default that --charset then replaces. Both come before openBoard
  // because a failed opening is already reported in the run's charset.
  run.charset = localeCharset();
  if (!run.line.charset.empty()) charsetNamed(run.line.charset, run.charset);
  run.configPath = run.line.configPath.empty() ? DefaultConfigName : run.line.configPath;
  BoardOpening opening = openBoard(run.configPath.c_str());
  // -1 lets the caller go on, since 0 and above are exit statuses.
  if (opening.failure == BoardOpening::Opened) return -1;
  std::fputs(openFailureLine(opening, &run.charset).c_str(), stderr);
  return 1;
}

// Area `text` as the run's; false after the usage error.
bool chooseArea(SingleRun& run, const std::string& text) {
  // checkShape has let through only one to six digits with a value above zero, so stoi cannot
  // throw and the upper bound alone is left to test.
  int number = std::stoi(text);
  if (number > areas.AreaCount) {
    std::fprintf(stderr, "rezevori: area %d does not exist: the board has %d areas\n", number, areas.AreaCount);
    return false;
  }
  run.area = readArea(number);
  return true;
}

// Copies run.area as it is at the call, so chooseArea has to come first, except for --move, where
// the base request goes out with an empty area.
SinglePassRequest baseRequest(const SingleRun& run) {
  SinglePassRequest request;
  request.area = run.area;
  request.dryRun = run.line.dryRun;
  request.waitForLock = run.line.wait;
  request.historyDirectory = historyDirectoryFor(run.configPath.c_str());
  request.historyKeep = run.line.keep;
  request.charset = run.charset;
  request.runMode = run.line.command;
  if (run.line.replace) request.runOptions = "--replace";
  if (!run.line.descriptionFormat.empty())
    request.runOptions += std::string(request.runOptions.empty() ? "" : " ") + "--description-format " + run.line.descriptionFormat;
  return request;
}

// The text the line gives, as the listing's bytes; false when a file named
// for it cannot be read.
bool givenText(const SingleRun& run, std::string& text) {
  if (run.line.textFromStdin) {
    // Through stdio, not the stream library: its start-up is code every run
    // would page in for this one read.
    char chunk[1 << 16];
    text.clear();
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;) text.append(chunk, got);
  } else if (!run.line.textFile.empty()) {
    FILE* f = std::fopen(run.line.textFile.c_str(), "rb");
    if (!f) {
      std::fprintf(stderr, "rezevori: %s: %s\n", run.line.textFile.c_str(), std::strerror(errno));
      return false;
    }
    text = fileBytes(f, LLONG_MAX);
    std::fclose(f);
  } else {
    text = run.line.text;
  }
  text = textAsListingBytes(text);
  return true;
}

int statusOf(bool done) { return done ? 0 : 1; }

// --describe and --add: the names described, added where not listed yet.
int describeNames(const SingleRun& run, const std::vector<std::string>& names) {
  SinglePassRequest request = baseRequest(run);
  EntryPlan plan;
  plan.listedToo = run.line.command == "--describe";  // --add leaves what is listed as it is
  plan.textGiven = run.line.textGiven;
  if (plan.textGiven && !givenText(run, plan.text)) return 1;
  // Upper-casing the key makes a.zip and A.ZIP one plan, so a name given twice is planned once.
  for (const std::string& name : names) request.plans[upperAscii(name)] = plan;
  SinglePassResult result = runSingleFilePass(request);
  return statusOf(reportSinglePass(stdout, result, run.line.dryRun, run.charset));
}

// With --delete-file the files go once the listing without them is in place.
bool deleteRemovedFiles(const SingleRun& run, const SinglePassResult& result) {
  bool ok = true;
  for (const NameOutcome& name : result.names) {
    // A file goes only if its own entry was removed; a name that was not done or had another
    // outcome keeps its file.
    if (!name.done || name.what != "removed") continue;
    std::string dos = listedFilePath(run.area.downloadPath, name.name.c_str());
    if (dosDelete(dos)) {
      std::printf("%s: %s deleted\n", singleAreaLabel(run.area, run.charset).c_str(), shown(run, dos).c_str());
    } else {
      std::printf("%s: %s cannot be deleted: %s\n", singleAreaLabel(run.area, run.charset).c_str(), shown(run, dos).c_str(),
                  std::strerror(errno));
      ok = false;
    }
  }
  return ok;
}

int removeNames(const SingleRun& run, const std::vector<std::string>& names) {
  SinglePassRequest request = baseRequest(run);
  EntryPlan plan;
  plan.kind = EntryPlan::Remove;
  for (const std::string& name : names) request.plans[upperAscii(name)] = plan;
  SinglePassResult result = runSingleFilePass(request);
  bool done = reportSinglePass(stdout, result, run.line.dryRun, run.charset);
  // Files may go only if the new listing took the old one's place; any other end, or a refusal,
  // leaves them on disk.
  bool committed = result.pass.end == PassEnd::Replaced && result.pass.refusal.empty();
  // The deletion stands left of && so that it runs even when done is already false: with A removed
  // and B failed, A's file is still deleted and the status stays 1.
  if (run.line.deleteFile && committed && !run.line.dryRun) done = deleteRemovedFiles(run, result) && done;
  return statusOf(done);
}

void sayNames(const SingleRun& run, const std::vector<std::string>& names, const char* what) {
  for (const std::string& name : names)
    std::printf("%s: %s: %s\n", singleAreaLabel(run.area, run.charset).c_str(), shown(run, name).c_str(), what);
}

int importList(const SingleRun& run) {
  FILE* f = std::fopen(run.line.operands[1].c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "rezevori: %s: %s\n", run.line.operands[1].c_str(), std::strerror(errno));
    return 1;
  }
  std::string bytes = fileBytes(f, LLONG_MAX);
  std::fclose(f);
  ForeignFormat format = foreignFormatNamed(run.line.from);
  // Detection runs here only when --from gave no format, to stop before importing. The format
  // stays Unknown all the same and is passed on like that; the one printed later is taken from the
  // result.
  if (format == ForeignFormat::Unknown && detectForeignFormat(bytes) == ForeignFormat::Unknown) {
    std::fprintf(stderr, "rezevori: %s: the format cannot be told from its lines; name it with --from "
                 "files.bbs, pcboard or descript.ion\n", run.line.operands[1].c_str());
    return UsageStatus;
  }
  ImportResult result = importForeignList(bytes, format, run.line.replace, baseRequest(run));
  std::string label = singleAreaLabel(run.area, run.charset);
  std::printf("%s: %s read as %s\n", label.c_str(), run.line.operands[1].c_str(), foreignFormatName(result.format));
  if (result.fromUtf8)
    std::printf("%s: %s was UTF-8, taken as code page 437\n", label.c_str(), run.line.operands[1].c_str());
  if (!result.warning.empty())
    std::printf("%s: warning: %s looks like %s; its bytes are taken as code page 437\n", label.c_str(),
                run.line.operands[1].c_str(), result.warning.c_str());
  bool done = false;
  // No pass, no refusal and no names together mean there was nothing to write. done stays false,
  // so this ends with status 1.
  if (result.pass.pass.end == PassEnd::NoPassOpen && result.pass.pass.refusal.empty() && result.pass.names.empty())
    std::printf("%s: no file the list names is in the download directory; nothing written\n", label.c_str());
  else
    done = reportSinglePass(stdout, result.pass, run.line.dryRun, run.charset);
  // These two lists inform only; neither changes the exit status.
  sayNames(run, result.notOnDisk, "named by the list, not in the download directory");
  sayNames(run, result.notNamed, "in the download directory, not named by the list");
  return statusOf(done);
}

int moveCommand(const SingleRun& run) {
  MoveRequest request;
  request.name = run.line.operands[0];
  request.fromArea = std::stoi(run.line.operands[1]);
  request.toArea = std::stoi(run.line.operands[2]);
  for (int area : {request.fromArea, request.toArea})
    if (area > areas.AreaCount) {
      std::fprintf(stderr, "rezevori: area %d does not exist: the board has %d areas\n", area, areas.AreaCount);
      return UsageStatus;
    }
  request.base = baseRequest(run);
  return moveFile(request, stdout);
}

// The description format of the command: wrap, as in batch, unless named.
void chooseDescriptionFormat(const SingleFileLine& line, DescriptionFormat otherwise) {
  DescriptionFormat format = line.descriptionFormat.empty() ? otherwise : descriptionFormatNamed(line.descriptionFormat);
  description.descriptionFormat = format;
  // Joined is set in descriptionFormat alone; lineFormat then keeps the value it had.
  if (format != Joined) description.lineFormat = format;
}

int runCommand(SingleRun& run) {
  int status = openRunBoard(run);
  if (status >= 0) return status;
  chooseDescriptionFormat(run.line, Wrapped);
  const std::vector<std::string>& ops = run.line.operands;
  const std::string& command = run.line.command;
  // Comes before chooseArea because the first operand of --move is a file name, not an area
  // number.
  if (command == "--move") return moveCommand(run);
  if (!chooseArea(run, ops[0])) return UsageStatus;
  std::vector<std::string> names(ops.begin() + 1, ops.end());
  if (command == "--describe" || command == "--add") return describeNames(run, names);
  if (command == "--remove") return removeNames(run, names);
  return importList(run);
}
}  // namespace

int runSingleFileCommand(const SingleFileLine& line) {
  installStopSignals();
  SingleRun run{line, Charset::Utf8, {}, {}};
  int status = 1;
  try {
    status = runCommand(run);
  } catch (const ProgramEnd& stop) {
    // A stop unwinds to here from wherever the command was. An end text left by a pass is
    // preferred, and NoPassText stands in when the stop carries none.
    std::string endText = stop.passEndText.empty() ? NoPassText : stop.passEndText;
    std::fprintf(stderr, "rezevori: stopped by %s; %s.\n", stopSignalName(), shown(run, endText).c_str());
    status = 1;
  }
  // Reached after a stop as well as after a normal end; closing does nothing when the database was
  // never opened.
  closeAreaFile();
  return status;
}

int runEditCommand(const SingleFileLine& line) {
  SingleRun run{line, Charset::Utf8, line.configPath.empty() ? DefaultConfigName : line.configPath, {}};
  run.charset = localeCharset();
  int number = std::stoi(line.operands[0]);
  // The count comes from a database the caller has opened. It is tested here because chooseArea
  // would write its error to stderr while the screen is up.
  if (number > areas.AreaCount) {  // said after the screen is gone
    setClosingText("rezevori: area " + line.operands[0] + " does not exist: the board has " +
                       std::to_string(areas.AreaCount) + " areas",
                   true);
    return UsageStatus;
  }
  chooseArea(run, line.operands[0]);
  // Without the option the format already set stays in force, whereas runCommand falls back to
  // Wrapped.
  if (!line.descriptionFormat.empty()) chooseDescriptionFormat(line, LineByLine);
  showScreen(2);
  SinglePassRequest request = baseRequest(run);
  EntryPlan plan;
  plan.kind = EntryPlan::Edit;
  request.plans[upperAscii(line.operands[1])] = plan;
  SinglePassResult result = runSingleFilePass(request);
  char* text = nullptr;
  std::size_t length = 0;
  // The report is collected in memory because the screen is still up. open_memstream makes text
  // and length final only at fclose, and the buffer is then the caller's to free.
  std::FILE* out = open_memstream(&text, &length);
  bool done = out && reportSinglePass(out, result, line.dryRun, run.charset);
  if (out) std::fclose(out);
  std::string said = text ? std::string(text, length) : "";
  std::free(text);
  while (!said.empty() && said.back() == '\n') said.pop_back();
  setClosingText(said, !done);
  return statusOf(done);
}
