/*
 * Turns the argument strings into one CommandLine, or into one with mode UsageError and a message.
 * parseCommandLine chooses between three readers: the single-file commands, the classic line
 * without options, and optionLine. The last walks the arguments once and checks combinations
 * afterwards, since options may come in any order. Area lists are read twice: checkAreaList judges
 * only their form during parsing, and parseAreaList applies the board's area count once the board
 * is open.
 */
#include "app/command_line.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

#include "config/config.h"
#include "platform/ascii.h"
#include "platform/cp437.h"

namespace {
constexpr const char* VersionText = "rezevori 1.0";
// readJobs refuses more than three significant digits before it compares with this, so a limit
// above 999 would need a change there too. The error messages and the usage text spell out 256
// themselves.
constexpr int MostJobs = 256;
// Numbers longer than this are above any board's area count.
constexpr std::size_t LongestAreaNumber = 9;
// The value readAreaNumber gives a number of more than LongestAreaNumber digits. It is one above
// 999,999,999, the largest number that is converted, so such a number still fails the comparison
// with the area count.
constexpr long long TooLargeArea = 1'000'000'000;

// A lone "-" counts as well, so optionLine reports it as an unknown option and does not take it
// for a configuration name.
bool beginsWithDash(const std::string& arg) { return !arg.empty() && arg[0] == '-'; }
bool isLongOption(const std::string& arg) { return arg.size() >= 2 && arg[0] == '-' && arg[1] == '-'; }
// The empty string is no number. Callers rely on this test, together with a length limit, before
// std::stoi or std::stoll, which throw on text without digits and on values out of range.
bool allDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Starts from a fresh CommandLine, so nothing that was read before the error reaches the caller.
CommandLine usageError(const std::string& error) {
  CommandLine line;
  line.mode = RunMode::UsageError;
  line.error = error;
  return line;
}

// The command line as it has always been read: no option anywhere.
CommandLine classicLine(const std::vector<std::string>& args) {
  CommandLine line;
  // An argument count other than two leaves the mode at its default. With two, only the first
  // letter of the second counts, in either case; an empty second argument yields the null
  // character at index 0 and does not match.
  line.configPath = args.empty() ? DefaultConfigName : args[0];
  if (args.size() == 2 && upperAscii(args[1][0]) == 'C') line.mode = RunMode::CreateConfig;
  return line;
}

bool readJobs(const std::string& text, int& jobs) {
  // Leading zeros are dropped before the length is checked: "0016" gives 16, while "0" and "000"
  // have no other digit and are refused. At most three digits reach std::stoi, so it cannot
  // overflow. For 257 `jobs` is written although the result is false.
  std::size_t first = text.find_first_not_of('0');
  if (!allDigits(text) || first == std::string::npos || text.size() - first > 3) return false;
  jobs = std::stoi(text.substr(first));
  return jobs <= MostJobs;
}

// The value of an option: after "=" in the same argument, else the next
// argument unless that is another option. False when there is none.
bool optionValue(const std::vector<std::string>& args, std::size_t& i, bool hasInlineValue,
                 const std::string& inlineValue, std::string& value) {
  // An empty value after "=" counts as given; it is left to the option's own check to refuse it.
  if (hasInlineValue) {
    value = inlineValue;
    return true;
  }
  // Only a following argument with two dashes is held back. One with a single dash, such as "-5",
  // is taken as the value and judged by the option's own check. A value that itself begins with
  // "--" has to be written after "=".
  if (i + 1 >= args.size() || isLongOption(args[i + 1])) return false;
  // Moves the caller's index too; otherwise the loop in optionLine would meet the value again and
  // take it for a configuration name.
  value = args[++i];
  return true;
}

bool isBatchOnlyOption(const std::string& name) {
  // --keep, --add-new and --description-format are absent because they also apply to the full
  // screen. optionLine only notes the first of these names and judges it after the loop, as
  // --batch may still follow.
  return name == "--remove-missing" || name == "--dry-run" || name == "--jobs" || name == "--quiet" ||
         name == "--max-remove" || name == "--wait" || name == "--wait-limit" || name == "--charset" || name == "--changed-only" ||
         name == "--refresh-sizes" || name == "--stat" || name == "--names";
}

// "100", "0" or "50%".
bool readMaxRemove(const std::string& text, CommandLine& line) {
  // "50%" becomes "50" with `percent` set; "%" alone leaves no digits and is refused below.
  bool percent = !text.empty() && text.back() == '%';
  std::string digits = percent ? text.substr(0, text.size() - 1) : text;
  // Twelve digits fit a long long, so std::stoll cannot overflow. The cast to int further down is
  // reached only by percentages, which are at most 100 by then.
  if (!allDigits(digits) || digits.size() > 12) return false;
  long long n = std::stoll(digits);
  if (percent && n > 100) return false;
  // Count and percentage are separate fields; setting one leaves the other as it was.
  if (percent) line.maxRemovePercent = static_cast<int>(n);
  else line.maxRemoveCount = n;
  return true;
}

bool readAreaNumberOption(const std::string& text, int& area) {
  // Nine digits fit an int. Leading zeros count towards the length here, unlike in an area list.
  // Whether the board has such an area cannot be told yet, as no board is open.
  if (!allDigits(text) || text.size() > LongestAreaNumber) return false;
  area = std::stoi(text);
  return area > 0;
}

// Options with a value beyond --batch and --jobs; "" when all went well,
// else the usage error.
std::string valueOption(CommandLine& line, const std::string& name, const std::string& value) {
  // The chain must cover every name in takesValue: a name listed there without a branch here would
  // be accepted and have no effect.
  if (name == "--max-remove") {
    if (!readMaxRemove(value, line)) return "--max-remove needs a count or a percentage such as 50%, not \"" + value + "\"";
  } else if (name == "--keep") {
    std::size_t first = value.find_first_not_of('0');
    // Only significant digits count towards the limit of six, so "0000012" is 12. A value of zeros
    // alone has none and is accepted as 0.
    if (!allDigits(value) || (first != std::string::npos && value.size() - first > 6))
      return "--keep needs a number of listings, not \"" + value + "\"";
    line.keep = std::stoi(value);
  } else if (name == "--history" || name == "--restore") {
    // Both options share line.area and the mode, so a second one would overwrite the first. The
    // same option given twice is caught here too.
    if (line.mode == RunMode::History || line.mode == RunMode::Restore) return "one of --history and --restore only";
    if (!readAreaNumberOption(value, line.area)) return name + " needs an area number, not \"" + value + "\"";
    line.mode = name == "--history" ? RunMode::History : RunMode::Restore;
  } else if (name == "--wait-limit") {
    if (!allDigits(value) || value.empty() || value.size() > 7)
      return "--wait-limit needs a number of seconds, not \"" + value + "\"";
    line.waitLimit = std::stoi(value);
  } else if (name == "--when") {
    // "--diff 4 --when 3" is refused, but after a bare --diff the --when supplies the listing.
    // takeDiff makes the matching check for the opposite order.
    if (line.diff && !line.when.empty()) return "--diff and --when both name a listing";
    line.when = value;
  } else if (name == "--description-format") {
    if (!line.descriptionFormat.empty()) return "--description-format given twice";
    // This check has to stay in step with descriptionFormatNamed, which reports no error and maps
    // a name it does not know to LineByLine.
    if (value != "lines" && value != "joined" && value != "wrap")
      return "--description-format needs lines, joined or wrap, not \"" + value + "\"";
    line.descriptionFormat = value;
  } else if (name == "--charset") {
    // Needed only to try the name out. The name itself is stored, and runBatch converts it again
    // without checking the result.
    Charset charset;
    if (!line.charset.empty()) return "--charset given twice";
    if (!charsetNamed(value, charset)) return "--charset needs utf8, cp437 or ascii, not \"" + value + "\"";
    line.charset = value;
  } else if (name == "--names") {
    if (value != "all" && value != "failures") return "--names needs all or failures, not \"" + value + "\"";
    line.namesFailuresOnly = value == "failures";
  }
  return {};
}

bool takesValue(const std::string& name) {
  // Names listed here have their value fetched by optionLine before valueOption sees them.
  // --batch, --jobs, --diff and the export options fetch their own.
  return name == "--max-remove" || name == "--wait-limit" || name == "--keep" || name == "--history" || name == "--restore" || name == "--when" ||
         name == "--charset" || name == "--names" || name == "--description-format";
}

// Whether an argument can be a WHEN: a sequence number or a UTC time
// ("2027-01-02 04:30"), never a configuration's name.
bool looksLikeWhen(const std::string& text) {
  std::string time = text;
  // "2027-01-02 04:30 UTC" is tested as "2027-01-02 04:30"; the letters U and C are not among the
  // characters allowed below.
  if (time.size() > 4 && time.compare(time.size() - 4, 4, " UTC") == 0) time.resize(time.size() - 4);
  // Tests the form only: a digit first, then digits, separators, T or Z. A number such as "12"
  // passes, and so does a date that does not exist.
  return !time.empty() && time[0] >= '0' && time[0] <= '9' && time.find_first_not_of("0123456789-: TZz") == std::string::npos;
}

// --diff, with its WHEN after "=" or as the next argument when that is one.
std::string takeDiff(const std::vector<std::string>& args, std::size_t& i, bool hasValue, const std::string& value,
                     CommandLine& line) {
  if (line.diff) return "--diff given twice";
  line.diff = true;
  // In "--history 3 --diff 12 MY.CFG" the 12 is taken and `i` moves past it. In "--history 3
  // --diff MY.CFG" nothing is taken, and the name stays for the loop to read as the configuration.
  std::string when = hasValue ? value : i + 1 < args.size() && looksLikeWhen(args[i + 1]) ? args[++i] : "";
  // Only a value after "=" can be wrong here, since a separate argument that does not fit was not
  // taken. "--diff=" is refused too, because an empty text does not look like a WHEN.
  if (hasValue && !looksLikeWhen(value)) return "--diff takes a sequence number or a UTC time, not \"" + value + "\"";
  if (!when.empty() && !line.when.empty()) return "--diff and --when both name a listing";
  if (!when.empty()) line.when = when;
  return {};
}

// The options only --history or --restore take; false with the error.
bool historyOptionsFit(const CommandLine& line, std::string& error) {
  // The result is read from `error`, so a message left in it would count as a failure. Only the
  // first rule broken is reported.
  error.clear();
  // The mode can be compared here because valueOption set History or Restore during the loop.
  // optionLine assigns Batch, List and the others only after this check.
  if (line.diff && line.mode != RunMode::History) error = "--diff works only with --history";
  else if (!line.when.empty() && line.mode != RunMode::Restore && !line.diff)
    error = "--when works only with --restore or --history --diff";
  else if (line.force && line.mode != RunMode::Restore) error = "--force works only with --restore";
  else if (line.exact && line.mode != RunMode::Restore) error = "--exact works only with --restore";
  return error.empty();
}

bool setFlag(CommandLine& line, const std::string& name) {
  // The flag is set before optionLine refuses a value such as "--quiet=1"; that does no harm, as
  // the error is returned in a fresh CommandLine. Giving a flag twice is the same as giving it
  // once.
  if (name == "--add-new") line.addNew = true;
  else if (name == "--wait") line.wait = true;
  else if (name == "--remove-missing") line.removeMissing = true;
  else if (name == "--dry-run") line.dryRun = true;
  else if (name == "--quiet") line.quiet = true;
  else if (name == "--changed-only") line.changedOnly = true;
  else if (name == "--refresh-sizes") line.refreshSizes = true;
  else if (name == "--stat") line.stat = true;
  else if (name == "--force") line.force = true;
  else if (name == "--exact") line.exact = true;
  else return false;
  return true;
}

// The read-only exports, --list and --duplicates, and the options of each.
struct ExportOptions {
  std::string mode;       // "--list" or "--duplicates" once given
  std::string needsList;  // the first option that works only with --list
  // Becomes "--by-content" once that option is given.
  std::string needsDuplicates;
};

bool oneOf(const std::string& value, std::initializer_list<const char*> words) {
  // The comparison is exact, including case: "json" is a known format, "JSON" is not.
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return value == w; });
}

// 1 when `name` is an export option and was taken, 0 when it is none, -1
// with the error.
int takeExportOption(CommandLine& line, ExportOptions& ex, const std::vector<std::string>& args, std::size_t& i,
                     const std::string& name, bool hasValue, const std::string& value, std::string& error) {
  std::string given;
  if (name == "--list" || name == "--duplicates") {
    // A second mode is refused before its value is read, so line.areas still holds the first list.
    // ex.mode is set only after the list has passed checkAreaList.
    if (!ex.mode.empty()) error = ex.mode == name ? name + " given twice" : "--list and --duplicates go one at a time";
    else if (!optionValue(args, i, hasValue, value, line.areas)) error = name + " needs AREAS (3, 1-5,9 or all)";
    else if (checkAreaList(line.areas, error)) ex.mode = name;
  } else if (name == "--new" || name == "--format" || name == "--sort") {
    const char* wanted = name == "--new" ? "a number of days" : name == "--format" ? "text, utf8, json or html"
                                                                                   : "listing, name, date or size";
    // `given` stays empty when there is no value, and the message then leaves out its "not ..."
    // part.
    bool known = optionValue(args, i, hasValue, value, given);
    if (known && name == "--new") {
      // Five digits allow at most 99999 days and keep std::stoi within range.
      known = allDigits(given) && given.size() <= 5;
      if (known) line.newDays = std::stoi(given);
    }
    if (known && name == "--format") known = oneOf(given, {"text", "utf8", "json", "html"});
    if (known && name == "--sort") known = oneOf(given, {"listing", "name", "date", "size"});
    if (!known) error = name + " needs " + wanted + (given.empty() ? "" : ", not \"" + given + "\"");
    if (name == "--format") line.listFormat = given;
    if (name == "--sort") line.listSort = given;
  } else if (name == "--on-disk" || name == "--by-content") {
    if (hasValue) error = name + " takes no value";
    (name == "--on-disk" ? line.onDisk : line.byContent) = true;
  } else {
    // Nothing has been changed at this point, so optionLine can go on and try the name as a flag.
    return 0;
  }
  // Notes the first option that depends on a mode, not the mode itself. It cannot be judged yet:
  // in "--sort name --list all" the option comes before the mode it needs.
  std::string& needs = name == "--by-content" ? ex.needsDuplicates : ex.needsList;
  if (needs.empty() && name != "--list" && name != "--duplicates") needs = name;
  // Both results are nonzero, so the caller's branch is entered either way and has to tell them
  // apart by sign.
  return error.empty() ? 1 : -1;
}

bool checkExportLine(const CommandLine& line, const ExportOptions& ex, bool batch, std::string& error) {
  // `ex` must be complete, so this runs after the loop. "--sort name" alone fails because the mode
  // is empty, and "--duplicates all --sort name" because it is the wrong one.
  if (batch && !ex.mode.empty()) error = "--batch and " + ex.mode + " go one at a time";
  else if (!ex.needsList.empty() && ex.mode != "--list") error = ex.needsList + " works only with --list";
  else if (!ex.needsDuplicates.empty() && ex.mode != "--duplicates") error = "--by-content works only with --duplicates";
  else if (!ex.mode.empty() && line.addNew) error = "--add-new does not go with " + ex.mode;
  return error.empty();
}

CommandLine optionLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool batch = false, jobsGiven = false;
  std::string batchOnly;  // the first option that needs --batch
  std::string batchOnlyBeyondDryRun;  // the same but --dry-run, which a restore takes too
  ExportOptions ex;
  std::string error;
  std::vector<std::string> configs;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!beginsWithDash(arg)) {
      configs.push_back(arg);
      // The second name is an error at once. "MY.CFG c --quiet" is therefore refused, as "c" asks
      // for a new configuration only on a line without options.
      if (configs.size() > 1)
        return usageError("one configuration file only, not \"" + configs[0] + "\" and \"" + arg + "\"");
      continue;
    }
    // Help and version end the reading here, so later arguments are not looked at, but an error in
    // an earlier argument has already been returned.
    if (arg == "-h" || arg == "-V") {
      line.mode = arg == "-h" ? RunMode::Help : RunMode::Version;
      return line;
    }
    if (!isLongOption(arg)) return usageError("unknown option " + arg);
    // The first "=" separates name and value, so the value may contain more of them. Without one,
    // substr takes the whole argument as the name.
    std::size_t equals = arg.find('=');
    std::string name = arg.substr(0, equals);
    bool hasValue = equals != std::string::npos;
    std::string value = hasValue ? arg.substr(equals + 1) : "";
    if (name == "--help" || name == "--version") {
      if (hasValue) return usageError(name + " takes no value");
      line.mode = name == "--help" ? RunMode::Help : RunMode::Version;
      return line;
    }
    if (isBatchOnlyOption(name) && batchOnly.empty()) batchOnly = name;
    // For "--dry-run --jobs 4 --restore 3" batchOnly holds "--dry-run" and this holds "--jobs".
    // After the loop a restore is judged by this one alone, so the message names --jobs.
    if (isBatchOnlyOption(name) && name != "--dry-run" && batchOnlyBeyondDryRun.empty()) batchOnlyBeyondDryRun = name;
    if (name == "--batch") {
      if (batch) return usageError("--batch given twice");
      if (!optionValue(args, i, hasValue, value, line.areas)) return usageError("--batch needs AREAS (3, 1-5,9 or all)");
      if (!checkAreaList(line.areas, error)) return usageError(error);
      batch = true;
    } else if (name == "--jobs") {
      if (jobsGiven) return usageError("--jobs given twice");
      std::string jobs;
      if (!optionValue(args, i, hasValue, value, jobs)) return usageError("--jobs needs a number from 1 to 256");
      if (!readJobs(jobs, line.jobs))
        return usageError("--jobs needs a number from 1 to 256, not \"" + jobs + "\"");
      jobsGiven = true;
    } else if (takesValue(name)) {
      std::string given;
      if (!optionValue(args, i, hasValue, value, given)) return usageError(name + " needs a value");
      std::string error = valueOption(line, name, given);
      if (!error.empty()) return usageError(error);
    } else if (name == "--diff") {
      std::string error = takeDiff(args, i, hasValue, value, line);
      if (!error.empty()) return usageError(error);
    } else if (int taken = takeExportOption(line, ex, args, i, name, hasValue, value, error)) {
      // A result of 1 needs no further step: takeExportOption has already stored the option and
      // moved `i` past a separate value.
      if (taken < 0) return usageError(error);
    } else if (setFlag(line, name)) {
      if (hasValue) return usageError(name + " takes no value");
    } else {
      return usageError("unknown option " + name);
    }
  }
  // A restore may be tried dry.
  if (line.mode == RunMode::Restore) batchOnly = batchOnlyBeyondDryRun;
  if (!batch && !batchOnly.empty()) return usageError(batchOnly + " works only with --batch");
  bool history = line.mode == RunMode::History || line.mode == RunMode::Restore;
  if (history && batch) return usageError("--batch and --" + std::string(line.mode == RunMode::History ? "history" : "restore") + " do not go together");
  if (!historyOptionsFit(line, error)) return usageError(error);
  // A restore with --dry-run and --stat does not get this far: --stat was noted as needing --batch
  // and was refused above.
  if (line.stat && !line.dryRun) return usageError("--stat works only with --dry-run");
  if (history && !ex.mode.empty()) return usageError(ex.mode + " and --history or --restore go one at a time");
  if (!checkExportLine(line, ex, batch, error)) return usageError(error);
  if (!line.descriptionFormat.empty() && (history || !ex.mode.empty()))
    return usageError("--description-format works only with --batch or the full screen");
  if (!history)
    line.mode = batch                 ? RunMode::Batch
                : ex.mode.empty()     ? RunMode::FullScreen
                : ex.mode == "--list" ? RunMode::List
                                      : RunMode::Duplicates;
  line.configPath = configs.empty() ? DefaultConfigName : configs[0];
  return line;
}

// One item of an area list, "7" or "2-5"; numbers as typed, leading zeros
// allowed (the area screen shows three digits).
struct AreaItem {
  // A single number is a range of one: "7" gives 7 and 7.
  long long first = 0, last = 0;
  std::string lastText;  // the higher number without leading zeros, for messages
};

long long readAreaNumber(const std::string& digits, std::string& shown) {
  // "007" is shown as "7", and "000" as "0" with the value 0, which readAreaItem refuses. `digits`
  // must have passed allDigits, since std::stoll throws on other text. A number that is too long
  // is not converted at all, but `shown` keeps its digits for the message.
  std::size_t first = digits.find_first_not_of('0');
  shown = first == std::string::npos ? "0" : digits.substr(first);
  return shown.size() > LongestAreaNumber ? TooLargeArea : std::stoll(shown);
}

bool readAreaItem(const std::string& item, AreaItem& out, std::string& error) {
  // "2-5" splits at the first dash into "2" and "5". "-5" leaves an empty first part and "1-2-3" a
  // second part of "2-3"; allDigits refuses both.
  std::size_t dash = item.find('-');
  std::string from = item.substr(0, dash);
  std::string to = dash == std::string::npos ? from : item.substr(dash + 1);
  // Tested before the digits so that "3,all" gets a message of its own. A text that is "all" and
  // nothing else was handled by readAreaItems and does not arrive here.
  if (equalNoCase(item.c_str(), "all")) {
    error = "\"all\" stands alone, not in a list";
    return false;
  }
  if (!allDigits(from) || !allDigits(to)) {
    error = "\"" + item + "\" is not an area number or a range such as 1-5";
    return false;
  }
  std::string firstText;
  out.first = readAreaNumber(from, firstText);
  out.last = readAreaNumber(to, out.lastText);
  if (out.first == 0 || out.last == 0) {
    error = "there is no area 0: areas are numbered from 1";
    return false;
  }
  // Two numbers that are both too long have the same value and pass this test; parseAreaList then
  // refuses them by the area count.
  if (out.first > out.last) {
    error = "the range " + item + " runs backwards";
    return false;
  }
  return true;
}

// Every item of the list, or false with the first thing wrong.
bool readAreaItems(const std::string& text, bool& all, std::vector<AreaItem>& items, std::string& error) {
  all = false;
  items.clear();
  if (text.empty()) {
    error = "no areas given (3, 1-5,9 or all)";
    return false;
  }
  if (text.find_first_of(" \t") != std::string::npos) {
    error = "the area list \"" + text + "\" holds a blank; write it as 1-5,9";
    return false;
  }
  if (equalNoCase(text.c_str(), "all")) {
    all = true;
    return true;
  }
  // Done before the split so that the message can say which end is wrong. Inside the loop an empty
  // item can then only come from two commas in a row, as in "1,,3".
  if (text.front() == ',' || text.back() == ',') {
    error = "the area list \"" + text + "\" " + (text.front() == ',' ? "begins" : "ends") + " with a comma";
    return false;
  }
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(',', start);
    // For "1-5,9" the first round takes "1-5" and moves `start` to 4; the second finds no comma,
    // takes "9" and returns. Order and overlaps are not looked at here.
    std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (item.empty()) {
      error = "the area list \"" + text + "\" has an empty item";
      return false;
    }
    AreaItem parsed;
    if (!readAreaItem(item, parsed, error)) return false;
    items.push_back(parsed);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

std::string boardSize(int areaCount) {
  if (areaCount == 0) return "the board has no areas";
  return "the board has " + std::to_string(areaCount) + (areaCount == 1 ? " area" : " areas");
}
}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  // Asked first because these commands contain options that optionLine does not know and would
  // refuse.
  if (isSingleFileLine(args)) {
    CommandLine line;
    line.error = readSingleFileLine(args, line.single);
    // readSingleFileLine reports through its text: an empty one means the line was read.
    line.mode = line.error.empty() ? RunMode::SingleFile : RunMode::UsageError;
    line.configPath = line.single.configPath.empty() ? DefaultConfigName : line.single.configPath;
    return line;
  }
  bool anyOption = std::any_of(args.begin(), args.end(), beginsWithDash);
  return anyOption ? optionLine(args) : classicLine(args);
}

bool checkAreaList(const std::string& text, std::string& error) {
  // The items are thrown away, as only the form matters here. "1-9999" passes whatever the size of
  // the board.
  bool all;
  std::vector<AreaItem> items;
  return readAreaItems(text, all, items, error);
}

bool parseAreaList(const std::string& text, int areaCount, std::vector<int>& areas, std::string& error) {
  bool all;
  std::vector<AreaItem> items;
  areas.clear();
  if (!readAreaItems(text, all, items, error)) return false;
  if (all) {
    // On a board without areas "all" is an error, not a run over nothing.
    if (areaCount == 0) {
      error = boardSize(areaCount);
      return false;
    }
    for (int n = 1; n <= areaCount; ++n) areas.push_back(n);
    return true;
  }
  // Must come before the marking below, which uses the numbers as indexes. Testing the higher end
  // is enough, because readAreaItem has made sure that the lower one is at least 1 and not above
  // it.
  for (const AreaItem& item : items)
    if (item.last > areaCount) {
      error = "area " + item.lastText + " does not exist: " + boardSize(areaCount);
      return false;
    }
  // Marking first and collecting afterwards gives ascending numbers without repeats: "5,1-3,2"
  // becomes 1, 2, 3, 5. Slot 0 is unused, so that area numbers can serve as indexes.
  std::vector<bool> chosen(static_cast<std::size_t>(areaCount) + 1, false);
  for (const AreaItem& item : items)
    for (long long n = item.first; n <= item.last; ++n) chosen[n] = true;
  for (int n = 1; n <= areaCount; ++n)
    if (chosen[n]) areas.push_back(n);
  return true;
}

const char* versionText() { return VersionText; }

std::string writingOptions(const CommandLine& line) {
  // The order is fixed by the table, not by the command line: "--add-new --remove-missing" comes
  // out as "--remove-missing --add-new". runBatch stores the text as the run's runOptions.
  std::string options;
  const std::pair<bool, const char*> flags[] = {{line.removeMissing, "--remove-missing"},
                                                {line.changedOnly, "--changed-only"},
                                                {line.refreshSizes, "--refresh-sizes"},
                                                {line.addNew, "--add-new"}};
  for (const auto& [given, name] : flags)
    if (given) options += std::string(options.empty() ? "" : " ") + name;
  if (!line.descriptionFormat.empty())
    options += std::string(options.empty() ? "" : " ") + "--description-format " + line.descriptionFormat;
  return options;
}

DescriptionFormat descriptionFormatNamed(const std::string& name) {
  // Any other name, the empty one included, gives LineByLine, so a caller that wants to keep a
  // default has to test for an empty name first.
  return name == "joined" ? Joined : name == "wrap" ? Wrapped : LineByLine;
}

std::string usageLine() {
  // Ends with its own line feed, since runBatch prints it as it is below the error.
  return "usage: rezevori [--add-new] [CONFIG] | CONFIG c | --batch AREAS [OPTIONS] [CONFIG] | "
         "--history|--restore AREA [CONFIG] | --describe|--edit|--add|--remove|--move|--import ...; "
         "all options: rezevori --help\n";
}

namespace {
// The commands that change entries by name, in the usage's columns.
std::string singleFileUsage() {
  // Set into the middle of usageText, so its columns have to match the lines around it.
  return "       rezevori --describe AREA NAME [--text TEXT | --text-file FILE | -]\n"
         "                                         describe one entry (without a text: its\n"
         "                                         archive's words); a new file is added\n"
         "       rezevori --edit AREA NAME         the full-screen editor on one entry\n"
         "       rezevori --add AREA FILE... [--text ...]\n"
         "                                         add files of the download directory\n"
         "       rezevori --remove AREA NAME... [--delete-file]\n"
         "                                         drop entries (and their files, after)\n"
         "       rezevori --move NAME FROM-AREA TO-AREA\n"
         "                                         move a file and its entry to another\n"
         "                                         area\n"
         "       rezevori --import AREA LIST [--from files.bbs|pcboard|descript.ion]\n"
         "                [--replace]\n"
         "                                         take in a FILES.BBS, PCBoard DIR list or\n"
         "                                         DESCRIPT.ION (--replace: listed ones too)\n";
}
}  // namespace

std::string usageText() {
  // The limits and word lists in this text are written by hand. A change to MostJobs, to the words
  // takeExportOption accepts or to the option names has to be repeated here.
  return "usage: rezevori [CONFIG]                 the full-screen program\n"
         "       rezevori CONFIG c                 create the configuration file CONFIG\n"
         "       rezevori --add-new [CONFIG]       full screen, new files offered too\n"
         "       rezevori --batch AREAS [OPTIONS] [CONFIG]\n"
         "                                         refresh whole areas without a screen\n"
         "       rezevori --history AREA [CONFIG]  list the area's kept listings and the\n"
         "                                         run that replaced each\n"
         "       rezevori --history AREA --diff [WHEN] [CONFIG]\n"
         "                                         what that run changed, as a unified\n"
         "                                         diff (default: the newest listing)\n"
         "       rezevori --restore AREA [--when TIME] [--force] [--exact] [--dry-run] [CONFIG]\n"
         "                                         put a kept listing back (default: the\n"
         "                                         newest; QWFILES.BAK when none is kept)\n"
         "       rezevori --list AREAS [LIST OPTIONS] [CONFIG]\n"
         "                                         the areas' file list on standard output\n"
         "       rezevori --duplicates AREAS [--by-content] [CONFIG]\n"
         "                                         files the areas list more than once\n"
         + singleFileUsage() +
         "       rezevori --help | --version   (or -h | -V)\n"
         "\n"
         "CONFIG is the three-line configuration file, REZEVORI.CFG in the current\n"
         "directory unless one is given. AREAS are numbered as on the area screen:\n"
         "3, 1-5,9 or all. TIME and WHEN name a kept listing by the sequence number\n"
         "--history shows, or by its UTC time (\"2027-01-02 04:30\").\n"
         "\n"
         "Batch options:\n"
         "  --remove-missing  drop entries whose file is not in the download directory\n"
         "                    (without it they are kept unchanged)\n"
         "  --dry-run         write nothing; print what would change as a unified diff\n"
         "  --jobs N          run up to N unpackers at once (1 to 256; default: one per\n"
         "                    processor, at most 8)\n"
         "  --stat            with --dry-run: the summaries only, no diff\n"
         "  --quiet           no progress line on standard error, and nothing of an\n"
         "                    area where nothing changed and nothing failed\n"
         "  --names WHICH     the files named after each summary: all (changed, added,\n"
         "                    removed, not read; the default) or failures\n"
         "  --changed-only    copy entries whose file's size and date are as listed,\n"
         "                    without unpacking; regenerate only the others\n"
         "  --refresh-sizes   entries kept for want of a description get the file's\n"
         "                    size and date; their text stays as it is\n"
         "  --max-remove N|P% --remove-missing drops at most N (or P%) of an area's\n"
         "                    entries; default: half of an area of more than 10 entries\n"
         "  --wait            wait for another run that is processing an area\n"
         "  --wait-limit S    give up waiting after S seconds (default 600)\n"
         "  --keep N          replaced listings kept per listing in history/ (default 10;\n"
         "                    full screen too)\n"
         "  --add-new         add the files of the download directory that the listing\n"
         "                    does not name yet, with their descriptions\n"
         "  --charset CHARSET how names and lines of the board are printed: utf8, cp437\n"
         "                    (the listing's own bytes) or ascii; default: utf8 in a\n"
         "                    UTF-8 locale, else cp437\n"
         "  --description-format FORMAT\n"
         "                    how a FILE_ID.DIZ or DESC.SDI fills the 44-column lines:\n"
         "                    lines (a line each, cut at 44), joined (run on as one\n"
         "                    text) or wrap (a line each, a longer one continued on\n"
         "                    the next); default: wrap in batch, lines on the full\n"
         "                    screen (full screen too; F3 turns joined on and off)\n"
         "\n"
         "List options (nothing is written on the board):\n"
         "  --new DAYS        only files dated within the last DAYS days (0: today)\n"
         "  --format FORMAT   text (code page 437 with CR LF, the default), utf8, json\n"
         "                    or html\n"
         "  --sort ORDER      listing (the default), name, date (newest first) or size\n"
         "                    (largest first), within each area\n"
         "  --on-disk         leave out files that are not in the download directory\n"
         "                    (without it they are listed as offline)\n"
         "  --by-content      with --duplicates: files of equal size and CRC-32,\n"
         "                    whatever their names, instead of names listed twice\n"
         "\n"
         "One-file commands take --dry-run, --wait, --keep N, --charset CHARSET,\n"
         "--description-format and --config FILE (instead of CONFIG); each says what\n"
         "it did to every file.\n"
         "\n"
         "Archives: ZIP ARJ ARC PAK ZOO unpacked, LZH LHA RAR 7Z CAB TAR TGZ read; EXE SFX\n"
         "Drive letters are mapped by REZEVORI_DRIVES, e.g. C=/srv/bbs/c;D=/mnt/cdrom.\n"
         "Exit status: 0 normal end, 1 failure, 2 usage error; --duplicates: 0 none,\n"
         "1 some found, 2 usage error or a listing that cannot be read. See rezevori(1).\n";
}
