/*
 * Reads the arguments once from left to right into a SingleFileLine, then checks the finished line
 * as a whole. The first command found is kept, options go through takeOption, and what remains
 * becomes operands in order. Errors travel up as text, with an empty string for success. Since
 * checkShape runs last, options and operands may be mixed freely after the command, and the code
 * that runs the command relies on the operand counts and number formats established there.
 */
#include "app/single_file_line.h"

#include <algorithm>

#include "platform/cp437.h"

namespace {
constexpr const char* Commands[] = {"--describe", "--edit", "--add", "--remove", "--move", "--import"};

bool isCommand(const std::string& arg) {
  return std::any_of(std::begin(Commands), std::end(Commands), [&](const char* c) { return arg == c; });
}

// Six digits at most keeps std::stoi in range: 999999 is the largest value it is given. Empty text
// is refused too.
bool allDigits(const std::string& text) {
  return !text.empty() && text.size() <= 6 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The options that take a value, and where each one goes.
std::string* valueOf(SingleFileLine& line, const std::string& name) {
  if (name == "--text") return &line.text;
  if (name == "--text-file") return &line.textFile;
  if (name == "--from") return &line.from;
  if (name == "--config") return &line.configPath;
  if (name == "--charset") return &line.charset;
  if (name == "--description-format") return &line.descriptionFormat;
  return nullptr;
}

bool* flagOf(SingleFileLine& line, const std::string& name) {
  if (name == "--delete-file") return &line.deleteFile;
  if (name == "--replace") return &line.replace;
  if (name == "--dry-run") return &line.dryRun;
  if (name == "--wait") return &line.wait;
  return nullptr;
}

// One option; "" when taken.
std::string takeOption(const std::vector<std::string>& args, std::size_t& i, SingleFileLine& line) {
  // Refers to the option's own element, so it still names the option after i has moved to the
  // value.
  const std::string& arg = args[i];
  bool textOption = arg == "-" || arg == "--text" || arg == "--text-file";
  if (textOption && line.textGiven) return "one of --text, --text-file and - only";
  if (arg == "-") {
    line.textFromStdin = true;
    line.textGiven = true;
    return {};
  }
  if (isCommand(arg)) return "one command at a time: " + line.command + " and " + arg;
  if (bool* flag = flagOf(line, arg)) {
    *flag = true;
    return {};
  }
  std::string* value = valueOf(line, arg);
  if (!value && arg != "--keep") return "unknown option " + arg + " for " + line.command;
  if (i + 1 >= args.size()) return arg + " needs a value";
  // Taken as it stands, even with a leading dash. Moving the caller's i keeps the value from being
  // read again as an operand or command.
  std::string given = args[++i];
  if (arg == "--keep") {
    if (!allDigits(given)) return "--keep needs a number of listings, not \"" + given + "\"";
    line.keep = std::stoi(given);
    return {};
  }
  *value = given;
  // A flag of its own, because an empty --text is still a given text.
  if (arg == "--text" || arg == "--text-file") line.textGiven = true;
  return {};
}

// What each command takes; "" when the line fits.
std::string checkShape(const SingleFileLine& line) {
  const std::string& c = line.command;
  std::size_t n = line.operands.size();
  if (line.textGiven && c != "--describe" && c != "--add") return "a text goes only with --describe and --add";
  if (line.deleteFile && c != "--remove") return "--delete-file goes only with --remove";
  if ((line.replace || !line.from.empty()) && c != "--import") return "--from and --replace go only with --import";
  // Only the name's validity counts here; the value itself is dropped.
  Charset charset;
  if (!line.charset.empty() && !charsetNamed(line.charset, charset))
    return "--charset needs utf8, cp437 or ascii, not \"" + line.charset + "\"";
  const std::string& format = line.descriptionFormat;
  if (!format.empty() && format != "lines" && format != "joined" && format != "wrap")
    return "--description-format needs lines, joined or wrap, not \"" + format + "\"";
  if (!line.from.empty() && line.from != "files.bbs" && line.from != "pcboard" && line.from != "descript.ion")
    return "--from needs files.bbs, pcboard or descript.ion, not \"" + line.from + "\"";
  if ((c == "--describe" || c == "--edit") && n != 2) return c + " needs AREA NAME";
  if ((c == "--add" || c == "--remove") && n < 2) return c + " needs AREA and at least one NAME";
  if (c == "--import" && n != 2) return "--import needs AREA LIST";
  if (c == "--move" && n != 3) return "--move needs NAME FROM-AREA TO-AREA";
  bool areaFirst = c != "--move";
  // Checks operand 0, or 1 and 2 for --move. The counts tested above guarantee that they exist,
  // and allDigits comes before stoi; 000 passes the first test and fails the second.
  for (std::size_t k = areaFirst ? 0 : 1; k < (areaFirst ? 1 : 3); ++k)
    if (!allDigits(line.operands[k]) || std::stoi(line.operands[k]) == 0)
      return "\"" + line.operands[k] + "\" is not an area number";
  return {};
}
}  // namespace

bool isSingleFileLine(const std::vector<std::string>& args) { return std::any_of(args.begin(), args.end(), isCommand); }

// Needs a command among the arguments, as isSingleFileLine tests: without one no count check in
// checkShape applies.
std::string readSingleFileLine(const std::vector<std::string>& args, SingleFileLine& line) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (line.command.empty() && isCommand(arg)) {
      line.command = arg;
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      if (line.command.empty()) return arg + " comes after the command (" + std::string(Commands[0]) + ", ...)";
      std::string error = takeOption(args, i, line);
      if (!error.empty()) return error;
    } else if (arg == "-") {
      std::string error = takeOption(args, i, line);
      if (!error.empty()) return error;
    } else {
      // A name that begins with a dash never gets here, as it is taken for an option.
      line.operands.push_back(arg);
    }
  }
  return checkShape(line);
}
