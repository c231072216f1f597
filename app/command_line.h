// The whole command line: the full-screen program, its configuration dialog,
// the batch pass, help and version.
#pragma once
#include <string>
#include <vector>

#include "description/buffer.h"
#include "app/single_file_line.h"

enum class RunMode {
  FullScreen,    // rezevori [CONFIG], rezevori --add-new [CONFIG]
  CreateConfig,  // rezevori CONFIG c
  Batch,         // rezevori --batch AREAS [OPTIONS] [CONFIG]
  Help,          // --help: usageText() on stdout, status 0
  Version,       // --version: versionText() on stdout, status 0
  UsageError,    // error says what is wrong; usageLine() follows it, status 2
  History,       // rezevori --history AREA [CONFIG]: the area's kept listings
  Restore,       // rezevori --restore AREA [--when TIME] [CONFIG]
  List,          // rezevori --list AREAS [LIST OPTIONS] [CONFIG]: the file list on stdout
  Duplicates,    // rezevori --duplicates AREAS [--by-content] [CONFIG]
  SingleFile,    // --describe, --edit, --add, --remove, --move, --import: entries changed by name
};

struct CommandLine {
  RunMode mode = RunMode::FullScreen;
  std::string configPath;      // REZEVORI.CFG unless one is given
  bool addNew = false;         // --add-new: adopt files the listing does not name yet
  bool removeMissing = false;  // --remove-missing: drop entries whose file is gone
  bool dryRun = false;         // --dry-run: write nothing, print the diff
  bool quiet = false;          // --quiet: no progress line, nothing of areas without news
  bool namesFailuresOnly = false;  // --names failures: the per-file lines name only what went wrong
  bool stat = false;           // --stat: a dry run prints its summaries, not its diff
  bool changedOnly = false;    // --changed-only: entries whose file's size and date match are copied
  bool refreshSizes = false;   // --refresh-sizes: kept entries get the file's size and date
  int jobs = 0;                // --jobs N: unpackers at once; 0 = number of processors
  std::string areas;           // AREAS of --batch, --list or --duplicates as given, checked by parseAreaList
  // --max-remove N or P%: most entries --remove-missing drops per area;
  // -1 for the default (half of an area of more than 10 entries).
  long long maxRemoveCount = -1;
  int maxRemovePercent = -1;
  bool wait = false;           // --wait: wait for another run's lock on an area
  int waitLimit = 600;         // --wait-limit SECONDS: then the area is skipped
  int keep = 10;               // --keep N: replaced listings kept per area
  int area = 0;                // --history / --restore AREA
  std::string when;            // --restore --when TIME, --history --diff [WHEN]; newest when empty
  bool diff = false;           // --history --diff: what the run after a generation changed
  bool force = false;          // --restore --force: a backup with no recorded hash is put back
  bool exact = false;          // --restore --exact: byte for byte, no uploads carried over
  std::string charset;         // --charset utf8|cp437|ascii; "" follows the locale
  int newDays = -1;            // --new DAYS: only entries dated within the last DAYS days; -1 all
  std::string listFormat = "text";   // --format text|utf8|json|html
  std::string descriptionFormat;     // --description-format lines|joined|wrap; "" for the mode's own
  std::string listSort = "listing";  // --sort listing|name|date|size
  bool onDisk = false;         // --on-disk: leave out entries whose file is missing
  bool byContent = false;      // --by-content: duplicates by size and CRC-32, not by name
  SingleFileLine single;       // SingleFile: the command and its operands
  std::string error;           // UsageError: one line, without the program's name
};

// args without the program's name. Without any argument that begins with "-"
// the line is read exactly as it always was: "CONFIG c" (exactly two
// arguments, the second beginning with C or c) is the dialog, otherwise the
// first argument is the configuration and any further ones are ignored.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The full help, for --help on standard output.
std::string usageText();
// The one "usage: ..." line (with its line feed) that follows a usage error.
std::string usageLine();
// "rezevori 1.0": the one place the version is kept.
const char* versionText();

// AREAS as typed: "3", "1-5,9" or "all", numbered from 1 as on the area
// screen. areas gets the numbers sorted, each once. False with a one-line
// error (the whole list refused) otherwise.
bool parseAreaList(const std::string& text, int areaCount, std::vector<int>& areas, std::string& error);
// The same rules without knowing how many areas the board has: false with
// the error when the text can never be a list of areas.
bool checkAreaList(const std::string& text, std::string& error);

// The options given that change what a pass writes, as typed and in one
// order ("--remove-missing --add-new --description-format joined"); what
// the history records of the run.
std::string writingOptions(const CommandLine& line);

// The format --description-format names ("lines", "joined" or "wrap").
DescriptionFormat descriptionFormatNamed(const std::string& name);
