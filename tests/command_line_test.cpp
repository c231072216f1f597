/*
 * Checks how a command line is read, from the fields the parser fills to what the started binary
 * prints and returns. The table tests turn each parsed line into one text and compare it, so a
 * wrong mode, option or message shows as a plain difference. Area lists go straight to
 * parseAreaList, which knows the size of the board, and to checkAreaList, which does not. One test
 * follows a setting into the screen run inside this process; the binary tests go through
 * runBinary, with all three streams redirected, and look at the status and both outputs.
 */
#include <gtest/gtest.h>

#include "config/config.h"
#include "app/command_line.h"
#include "console/console.h"
#include "fullscreen/screen_pass.h"
#include "tests/test_support.h"

// The command line: the full-screen forms read as they always were, the new
// options, and what the binary prints and returns for help, version and
// usage errors without any terminal.

namespace {
// What a parsed line asks for, as one line of text for the tables below.
std::string described(const CommandLine& line) {
  // Indexed by the value of the mode, so RunMode has to begin with these six in this order. It has
  // further values, such as History, with no name here; a line in one of those must not be passed
  // in.
  const char* modes[] = {"FullScreen", "CreateConfig", "Batch", "Help", "Version", "UsageError"};
  std::string text = modes[static_cast<int>(line.mode)];
  if (line.mode == RunMode::Help || line.mode == RunMode::Version) return text;
  if (line.mode == RunMode::UsageError) return text + ": " + line.error;
  text += " [" + line.configPath + "]";
  if (line.mode == RunMode::Batch) text += " areas=" + line.areas;
  if (line.addNew) text += " add-new";
  if (line.removeMissing) text += " remove-missing";
  if (line.dryRun) text += " dry-run";
  if (line.quiet) text += " quiet";
  if (line.changedOnly) text += " changed-only";
  if (line.refreshSizes) text += " refresh-sizes";
  // Zero stands for no --jobs on the line; it cannot hide a typed 0, which the parser refuses.
  if (line.jobs != 0) text += " jobs=" + std::to_string(line.jobs);
  if (!line.descriptionFormat.empty()) text += " description-format=" + line.descriptionFormat;
  return text;
}

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& a : args) text += "[" + a + "] ";
  return text;
}

struct BinaryRun {
  int status;
  std::string out, err;
};

// The binary with these (shell-quoted by the caller) arguments, standard
// input from /dev/null and both outputs into files: no terminal anywhere.
BinaryRun runBinary(const std::string& arguments) {
  // The names out and err are relative and land in this scratch directory, so it has to live until
  // both are read.
  ScratchDir dir;
  // The echo stands after the redirections, so only its digits reach shellOutput. The shell splits
  // the arguments at blanks: --batch 3 --jobs 0 arrives as four words.
  std::string status = shellOutput(rezevoriBinary() + " " + arguments + " </dev/null >out 2>err; echo $?");
  return {std::atoi(status.c_str()), readFile("out"), readFile("err")};
}
}  // namespace

// A second plain argument of c or Create asks for the dialog, but a lone c is a file name. Beside
// an option this form is gone: --add-new A.CFG c is a usage error in the next table.
TEST(CommandLine, GoodLines) {
  // A value may follow as the next word or after an equals sign. Areas stay as typed (007),
  // because no board is known yet, while the job count becomes a number (01 gives 1).
  const struct {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{}, "FullScreen [REZEVORI.CFG]"},
      {{"MY.CFG"}, "FullScreen [MY.CFG]"},
      {{"NEW.CFG", "c"}, "CreateConfig [NEW.CFG]"},
      {{"NEW.CFG", "Create"}, "CreateConfig [NEW.CFG]"},
      {{"", "c"}, "CreateConfig []"},
      // only the two-argument form is the dialog; further arguments are ignored
      {{"NEW.CFG", "C", "x"}, "FullScreen [NEW.CFG]"},
      {{"A.CFG", "x"}, "FullScreen [A.CFG]"},
      {{"A.CFG", ""}, "FullScreen [A.CFG]"},
      {{"c"}, "FullScreen [c]"},
      {{"--add-new"}, "FullScreen [REZEVORI.CFG] add-new"},
      {{"--add-new", "MY.CFG"}, "FullScreen [MY.CFG] add-new"},
      {{"MY.CFG", "--add-new"}, "FullScreen [MY.CFG] add-new"},
      {{"--batch", "3"}, "Batch [REZEVORI.CFG] areas=3"},
      {{"--description-format", "wrap"}, "FullScreen [REZEVORI.CFG] description-format=wrap"},
      {{"--batch", "3", "--description-format=lines"}, "Batch [REZEVORI.CFG] areas=3 description-format=lines"},
      {{"--description-format=joined", "MY.CFG"}, "FullScreen [MY.CFG] description-format=joined"},
      {{"--batch", "1-5,9", "--remove-missing", "--dry-run", "--jobs", "4", "--quiet", "--add-new", "B.CFG"},
       "Batch [B.CFG] areas=1-5,9 add-new remove-missing dry-run quiet jobs=4"},
      {{"B.CFG", "--jobs=16", "--batch=all"}, "Batch [B.CFG] areas=all jobs=16"},
      {{"--quiet", "--batch", "all", "--jobs", "256"}, "Batch [REZEVORI.CFG] areas=all quiet jobs=256"},
      {{"--batch", "007", "--jobs", "01"}, "Batch [REZEVORI.CFG] areas=007 jobs=1"},
      {{"--changed-only", "--batch", "2", "--refresh-sizes"},
       "Batch [REZEVORI.CFG] areas=2 changed-only refresh-sizes"},
      {{"--batch", "2", "--refresh-sizes", "--dry-run"}, "Batch [REZEVORI.CFG] areas=2 dry-run refresh-sizes"},
      {{"--help"}, "Help"},
      {{"--version"}, "Version"},
      {{"--batch", "1", "--help"}, "Help"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    CommandLine line = parseCommandLine(c.args);
    EXPECT_EQ(described(line), c.expected);
    // described shows the error only for UsageError, so a message left on a good line has to be
    // looked for here.
    EXPECT_EQ(line.error, "");
  }
}

// An unknown option or a second file name is reported even when --help or --version comes after
// it, so asking for help does not excuse a bad line.
TEST(CommandLine, UsageErrors) {
  // A next word that starts with two dashes is not taken as a value: --jobs --quiet lacks its
  // number, while --jobs -1 takes the -1 and refuses it. 0 and 257 lie just outside the range, and
  // the long row of nines does not fit in 64 bits, yet must be refused and not wrap around.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--description-format", "wide"}, "--description-format needs lines, joined or wrap, not \"wide\""},
      {{"--description-format"}, "--description-format needs a value"},
      {{"--description-format=wrap", "--description-format=lines"}, "--description-format given twice"},
      {{"--list", "1", "--description-format", "wrap"}, "--description-format works only with --batch or the full screen"},
      {{"--history", "1", "--description-format=lines"}, "--description-format works only with --batch or the full screen"},
      {{"--bogus=3"}, "unknown option --bogus"},
      {{"-x"}, "unknown option -x"},
      {{"-"}, "unknown option -"},
      {{"MY.CFG", "-c"}, "unknown option -c"},
      {{"--bogus", "--help"}, "unknown option --bogus"},
      {{"--batch"}, "--batch needs AREAS (3, 1-5,9 or all)"},
      {{"--batch", "--quiet"}, "--batch needs AREAS (3, 1-5,9 or all)"},
      {{"--batch="}, "no areas given (3, 1-5,9 or all)"},
      {{"--batch", "1-x"}, "\"1-x\" is not an area number or a range such as 1-5"},
      {{"--batch", "0"}, "there is no area 0: areas are numbered from 1"},
      {{"--batch", "1", "--batch", "2"}, "--batch given twice"},
      {{"--jobs", "4"}, "--jobs works only with --batch"},
      {{"--dry-run"}, "--dry-run works only with --batch"},
      {{"--stat"}, "--stat works only with --batch"},
      {{"--batch", "1", "--stat"}, "--stat works only with --dry-run"},
      {{"--quiet", "MY.CFG"}, "--quiet works only with --batch"},
      {{"--add-new", "--remove-missing"}, "--remove-missing works only with --batch"},
      {{"--batch", "1", "--jobs"}, "--jobs needs a number from 1 to 256"},
      {{"--batch", "1", "--jobs", "--quiet"}, "--jobs needs a number from 1 to 256"},
      {{"--batch", "1", "--jobs", "0"}, "--jobs needs a number from 1 to 256, not \"0\""},
      {{"--batch", "1", "--jobs", "257"}, "--jobs needs a number from 1 to 256, not \"257\""},
      {{"--batch", "1", "--jobs", "-1"}, "--jobs needs a number from 1 to 256, not \"-1\""},
      {{"--batch", "1", "--jobs", "4x"}, "--jobs needs a number from 1 to 256, not \"4x\""},
      {{"--batch", "1", "--jobs", "99999999999999999999"},
       "--jobs needs a number from 1 to 256, not \"99999999999999999999\""},
      {{"--batch", "1", "--jobs="}, "--jobs needs a number from 1 to 256, not \"\""},
      {{"--batch", "1", "--jobs", "2", "--jobs", "3"}, "--jobs given twice"},
      {{"--batch", "1", "A.CFG", "B.CFG"}, "one configuration file only, not \"A.CFG\" and \"B.CFG\""},
      {{"--add-new", "A.CFG", "c"}, "one configuration file only, not \"A.CFG\" and \"c\""},
      {{"A.CFG", "c", "--version"}, "one configuration file only, not \"A.CFG\" and \"c\""},
      {{"--quiet=yes", "--batch", "1"}, "--quiet takes no value"},
      {{"--help=all"}, "--help takes no value"},
      {{"--changed-only", "MY.CFG"}, "--changed-only works only with --batch"},
      {{"--add-new", "--refresh-sizes"}, "--refresh-sizes works only with --batch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    EXPECT_EQ(described(parseCommandLine(c.args)), "UsageError: " + c.error);
  }
}

// A good list comes out ascending and without duplicates: 9,1,3-4,3 gives 1, 3, 4, 9. A refused
// one gives no areas at all: 1-12 on a board of 9 does not yield the first nine.
TEST(CommandLine, AreaLists) {
  const struct {
    std::string text;
    int areaCount;
    std::vector<int> areas;
    std::string error;  // empty when the list is good
    bool wrongAlone;    // wrong whatever the board holds
  } cases[] = {
      {"3", 9, {3}, "", false},
      {"1-5,9", 9, {1, 2, 3, 4, 5, 9}, "", false},
      {"all", 4, {1, 2, 3, 4}, "", false},
      {"ALL", 2, {1, 2}, "", false},
      {"9,1,3-4,3", 9, {1, 3, 4, 9}, "", false},
      {"1-3,2-5", 9, {1, 2, 3, 4, 5}, "", false},
      {"007", 9, {7}, "", false},
      {"2-2", 9, {2}, "", false},
      {"5-9", 9, {5, 6, 7, 8, 9}, "", false},
      {"1", 1, {1}, "", false},
      {"1000", 1000, {1000}, "", false},
      {"", 9, {}, "no areas given (3, 1-5,9 or all)", true},
      {"1,,2", 9, {}, "the area list \"1,,2\" has an empty item", true},
      {",3", 9, {}, "the area list \",3\" begins with a comma", true},
      {"3,", 9, {}, "the area list \"3,\" ends with a comma", true},
      {",", 9, {}, "the area list \",\" begins with a comma", true},
      {"5-1", 9, {}, "the range 5-1 runs backwards", true},
      {"0", 9, {}, "there is no area 0: areas are numbered from 1", true},
      {"000", 9, {}, "there is no area 0: areas are numbered from 1", true},
      {"0-3", 9, {}, "there is no area 0: areas are numbered from 1", true},
      {"12", 9, {}, "area 12 does not exist: the board has 9 areas", false},
      {"1-12", 9, {}, "area 12 does not exist: the board has 9 areas", false},
      {"3,012", 9, {}, "area 12 does not exist: the board has 9 areas", false},
      {"2", 1, {}, "area 2 does not exist: the board has 1 area", false},
      {"1", 0, {}, "area 1 does not exist: the board has no areas", false},
      {"all", 0, {}, "the board has no areas", false},
      {"99999999999999999999", 9, {}, "area 99999999999999999999 does not exist: the board has 9 areas", false},
      {"x", 9, {}, "\"x\" is not an area number or a range such as 1-5", true},
      {"3a", 9, {}, "\"3a\" is not an area number or a range such as 1-5", true},
      {"+3", 9, {}, "\"+3\" is not an area number or a range such as 1-5", true},
      {"-3", 9, {}, "\"-3\" is not an area number or a range such as 1-5", true},
      {"3-", 9, {}, "\"3-\" is not an area number or a range such as 1-5", true},
      {"1-2-3", 9, {}, "\"1-2-3\" is not an area number or a range such as 1-5", true},
      {"1,\xB3", 9, {}, "\"\xB3\" is not an area number or a range such as 1-5", true},
      {"all,3", 9, {}, "\"all\" stands alone, not in a list", true},
      {"1, 2", 9, {}, "the area list \"1, 2\" holds a blank; write it as 1-5,9", true},
      {" 3", 9, {}, "the area list \" 3\" holds a blank; write it as 1-5,9", true},
      {"3\t", 9, {}, "the area list \"3\t\" holds a blank; write it as 1-5,9", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\" on " + std::to_string(c.areaCount) + " areas");
    // The 42 plays a leftover from earlier use: parseAreaList has to clear it on success and on
    // failure alike.
    std::vector<int> areas{42};
    std::string error;
    bool good = parseAreaList(c.text, c.areaCount, areas, error);
    EXPECT_EQ(good, c.error.empty());
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(areas, c.areas);
    std::string alone;
    // Without an area count only lists that are wrong on every board can fail: 5-1 does, while 12
    // passes here although a board of 9 areas refuses it. The same message is then expected from
    // both functions.
    EXPECT_EQ(checkAreaList(c.text, alone), !c.wrongAlone);
    if (c.wrongAlone) {
      EXPECT_EQ(alone, c.error);
    }
  }
}

TEST(CommandLine, AllAreasOfALargeBoard) {
  std::vector<int> areas;
  std::string error;
  ASSERT_TRUE(parseAreaList("all", 5000, areas, error));
  ASSERT_EQ(areas.size(), 5000u);
  EXPECT_EQ(areas.front(), 1);
  EXPECT_EQ(areas.back(), 5000);
  // The vector still holds the 5000 numbers of the first call, which must be replaced. 4999 is
  // named twice, in the range and alone, so 3 + 11 areas remain.
  ASSERT_TRUE(parseAreaList("4990-5000,1-3,4999", 5000, areas, error));
  EXPECT_EQ(areas, (std::vector<int>{1, 2, 3, 4990, 4991, 4992, 4993, 4994, 4995, 4996, 4997, 4998, 4999, 5000}));
}

// Follows --add-new past the parser. The scratch directory holds no NONE.CFG, so both runs end
// with 1 at the opening error, but the settings are filled in by then.
TEST(CommandLine, AddNewReachesThePass) {
  ScratchDir dir;
  freshProgram();
  EXPECT_EQ(runWith({"--add-new", "NONE.CFG"}), 1);  // "Error Opening NONE.CFG!" as ever
  EXPECT_TRUE(screenRun.settings.addNewFiles);
  EXPECT_EQ(rowText(9, 1, 23), "Error Opening NONE.CFG!");
  // Clears the flag the first run set; the check on the next line proves it, so the last one
  // speaks for the second run alone.
  freshProgram();
  EXPECT_FALSE(screenRun.settings.addNewFiles);
  EXPECT_EQ(runWith({"NONE.CFG"}), 1);
  EXPECT_FALSE(screenRun.settings.addNewFiles);
}

TEST(CommandLineBinary, HelpAndVersionNeedNoTerminal) {
  BinaryRun help = runBinary("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, usageText());
  EXPECT_EQ(help.err, "");
  EXPECT_NE(help.out.find("--remove-missing"), std::string::npos);

  BinaryRun version = runBinary("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string(versionText()) + "\n");
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out.rfind("rezevori ", 0), 0u);
}

// The parser's messages as a shell user gets them: the program's name in front, the usage line
// after, and nothing on standard output. Status 2 sets a mistyped line apart from the 1 of a
// missing terminal.
TEST(CommandLineBinary, UsageErrorsEndWithTwo) {
  const struct {
    std::string arguments;
    std::string firstLine;
  } cases[] = {
      {"--bogus", "rezevori: unknown option --bogus"},
      {"-x", "rezevori: unknown option -x"},
      {"--batch", "rezevori: --batch needs AREAS (3, 1-5,9 or all)"},
      {"--batch 5-1", "rezevori: the range 5-1 runs backwards"},
      {"--batch 3 --jobs 0", "rezevori: --jobs needs a number from 1 to 256, not \"0\""},
      {"--dry-run MY.CFG", "rezevori: --dry-run works only with --batch"},
      {"--batch 3 A.CFG B.CFG", "rezevori: one configuration file only, not \"A.CFG\" and \"B.CFG\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    BinaryRun run = runBinary(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.firstLine + "\n" + usageLine());
  }
  EXPECT_EQ(usageLine().rfind("usage: rezevori ", 0), 0u);
  EXPECT_EQ(usageLine().find('\n'), usageLine().size() - 1);  // one line
}

// The terminal is asked for before a configuration is opened: MY.CFG does not exist in the scratch
// directory, yet the missing terminal is the only complaint.
TEST(CommandLineBinary, FullScreenFormsStillNeedATerminal) {
  for (std::string arguments : {"", "MY.CFG", "NEW.CFG c", "--add-new", "--add-new MY.CFG"}) {
    SCOPED_TRACE(arguments);
    BinaryRun run = runBinary(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "rezevori: no terminal: standard input and output must be a terminal\n");
  }
}

// With no configuration in the scratch directory the run has to fail, but not for want of a
// terminal.
TEST(CommandLineBinary, BatchModeStartsNoTerminal) {
  BinaryRun run = runBinary("--batch 1 --quiet");
  EXPECT_EQ(run.err.find("no terminal"), std::string::npos) << run.err;
  EXPECT_NE(run.status, 0);  // there is no board here
  // Status 2 would mean that the line itself was refused.
  EXPECT_NE(run.status, 2);
}

// --diff takes its WHEN as --when does, and never a configuration's name.
TEST(CommandLine, HistoryDiffAndItsWhen) {
  // The word after --diff is its WHEN only if it reads as a sequence number or a time: 17 does,
  // while B.CFG stays the configuration's name. After an equals sign there is no such choice, so
  // --diff=B.CFG is an error. A bare --diff may get its listing from --when, but naming one in
  // both is refused.
  const struct {
    std::vector<std::string> args;
    std::string expected;  // "when|config", or the usage error
  } cases[] = {
      {{"--history", "3", "--diff"}, "|REZEVORI.CFG"},
      {{"--history", "3", "--diff", "17"}, "17|REZEVORI.CFG"},
      {{"--history", "3", "--diff", "17", "B.CFG"}, "17|B.CFG"},
      {{"--history", "3", "--diff", "B.CFG"}, "|B.CFG"},
      {{"--history", "3", "--diff", "2027-01-02 04:30"}, "2027-01-02 04:30|REZEVORI.CFG"},
      {{"--history", "3", "--diff", "2027-01-02T04:30:05Z"}, "2027-01-02T04:30:05Z|REZEVORI.CFG"},
      {{"--history", "3", "--diff", "2027-01-02 04:30 UTC"}, "2027-01-02 04:30 UTC|REZEVORI.CFG"},
      {{"--history", "3", "--diff=5"}, "5|REZEVORI.CFG"},
      {{"--diff", "--history", "3", "--when", "5"}, "5|REZEVORI.CFG"},
      {{"--history", "3", "--diff=B.CFG"}, "error: --diff takes a sequence number or a UTC time, not \"B.CFG\""},
      {{"--history", "3", "--diff", "--diff"}, "error: --diff given twice"},
      {{"--history", "3", "--diff", "5", "--when", "6"}, "error: --diff and --when both name a listing"},
      {{"--restore", "3", "--diff"}, "error: --diff works only with --history"},
      {{"--batch", "3", "--diff"}, "error: --diff works only with --history"},
      {{"--diff"}, "error: --diff works only with --history"},
      {{"--history", "3", "--when", "5"}, "error: --when works only with --restore or --history --diff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    CommandLine line = parseCommandLine(c.args);
    // described has no name for History, so the text is built here. An unexpected mode becomes its
    // bare number, which matches no expected text and tells in the failure what was parsed.
    std::string got = line.mode == RunMode::UsageError ? "error: " + line.error
                      : line.mode == RunMode::History && line.diff ? line.when + "|" + line.configPath
                                                                   : "mode " + std::to_string(static_cast<int>(line.mode));
    EXPECT_EQ(got, c.expected);
  }
}

// What the history records of a run's options: those that change what is
// written, in one order whatever the order typed.
TEST(CommandLine, WritingOptions) {
  // --quiet, --jobs and --dry-run are left out, so a line with only these gives an empty text. A
  // format typed with an equals sign is recorded as two words, and full-screen lines are recorded
  // like batch ones.
  const struct {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{"--batch", "1", "--quiet", "--jobs", "2", "--dry-run"}, ""},
      {{"--batch", "1", "--add-new", "--remove-missing"}, "--remove-missing --add-new"},
      {{"--batch", "1", "--description-format=joined", "--refresh-sizes", "--changed-only"},
       "--changed-only --refresh-sizes --description-format joined"},
      {{"--add-new", "--description-format", "wrap"}, "--add-new --description-format wrap"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    EXPECT_EQ(writingOptions(parseCommandLine(c.args)), c.expected);
  }
}
