// The export options on the command line: what each line means and why a
// line is refused.
#include <gtest/gtest.h>

#include "app/command_line.h"

namespace {
// Flattens a parsed line into one string, so that each case compares everything at once and a
// failure shows the whole result. For a usage error only the message is given, as the other fields
// do not matter then.
std::string described(const CommandLine& line) {
  // Runs parallel to the array below: a name and its mode must stand at the same index. A mode
  // missing from both would come out as an empty name.
  const char* modes[] = {"FullScreen", "CreateConfig", "Batch", "List", "Duplicates", "Help", "Version", "UsageError"};
  RunMode all[] = {RunMode::FullScreen, RunMode::CreateConfig, RunMode::Batch, RunMode::List,
                   RunMode::Duplicates, RunMode::Help,         RunMode::Version, RunMode::UsageError};
  std::string out;
  for (std::size_t i = 0; i < sizeof all / sizeof all[0]; ++i)
    if (line.mode == all[i]) out = modes[i];
  if (line.mode == RunMode::UsageError) return out + ": " + line.error;
  // These fields are printed even when the option was not given, so the cases also pin the
  // defaults: text, listing order and -1 for no --new. The flags below appear only when set.
  out += " [" + line.configPath + "] areas=" + line.areas + " format=" + line.listFormat + " sort=" + line.listSort +
         " new=" + std::to_string(line.newDays);
  if (line.onDisk) out += " on-disk";
  if (line.byContent) out += " by-content";
  return out;
}
}  // namespace

// The arguments come without the program name. The accepted lines mix "--sort=date" with "--format
// html" and put the configuration before or after the options. Among the errors, "--list --new 3"
// shows that a following option is not taken for the areas, "Name" that values are matched by
// case, and 123456 that the number of days has an upper limit. A new=0 is a real value, apart from
// the default -1.
TEST(ListsCommandLine, EachLineAndWhatItMeans) {
  const struct {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{"--list", "all"}, "List [REZEVORI.CFG] areas=all format=text sort=listing new=-1"},
      {{"--list=1-3,7", "BBS.CFG"}, "List [BBS.CFG] areas=1-3,7 format=text sort=listing new=-1"},
      {{"BBS.CFG", "--list", "2", "--format", "html", "--sort=date", "--new", "7", "--on-disk"},
       "List [BBS.CFG] areas=2 format=html sort=date new=7 on-disk"},
      {{"--list", "1", "--new=0", "--format=json"}, "List [REZEVORI.CFG] areas=1 format=json sort=listing new=0"},
      {{"--list", "1", "--format", "utf8", "--sort", "size"}, "List [REZEVORI.CFG] areas=1 format=utf8 sort=size new=-1"},
      {{"--duplicates", "all"}, "Duplicates [REZEVORI.CFG] areas=all format=text sort=listing new=-1"},
      {{"--by-content", "--duplicates", "1-5", "B.CFG"},
       "Duplicates [B.CFG] areas=1-5 format=text sort=listing new=-1 by-content"},
      // Errors.
      {{"--list"}, "UsageError: --list needs AREAS (3, 1-5,9 or all)"},
      {{"--list", "--new", "3"}, "UsageError: --list needs AREAS (3, 1-5,9 or all)"},
      {{"--list", "0"}, "UsageError: there is no area 0: areas are numbered from 1"},
      {{"--list", "1", "--list", "2"}, "UsageError: --list given twice"},
      {{"--list", "1", "--duplicates", "2"}, "UsageError: --list and --duplicates go one at a time"},
      {{"--batch", "1", "--list", "2"}, "UsageError: --batch and --list go one at a time"},
      {{"--list", "1", "--dry-run"}, "UsageError: --dry-run works only with --batch"},
      {{"--list", "1", "--add-new"}, "UsageError: --add-new does not go with --list"},
      {{"--list", "1", "--new", "x"}, "UsageError: --new needs a number of days, not \"x\""},
      {{"--list", "1", "--new", "-1"}, "UsageError: --new needs a number of days, not \"-1\""},
      {{"--list", "1", "--new", "123456"}, "UsageError: --new needs a number of days, not \"123456\""},
      {{"--list", "1", "--format", "pdf"}, "UsageError: --format needs text, utf8, json or html, not \"pdf\""},
      {{"--list", "1", "--format"}, "UsageError: --format needs text, utf8, json or html"},
      {{"--list", "1", "--sort", "Name"}, "UsageError: --sort needs listing, name, date or size, not \"Name\""},
      {{"--list", "1", "--on-disk=yes"}, "UsageError: --on-disk takes no value"},
      {{"--on-disk"}, "UsageError: --on-disk works only with --list"},
      {{"--format", "json", "--duplicates", "1"}, "UsageError: --format works only with --list"},
      {{"--list", "1", "--by-content"}, "UsageError: --by-content works only with --duplicates"},
      {{"--by-content"}, "UsageError: --by-content works only with --duplicates"},
  };
  for (const auto& c : cases) {
    // Names the failing case by its arguments, since all cases share one check.
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(described(parseCommandLine(c.args)), c.expected);
  }
}

// The placeholders are part of the search, so renaming AREAS or DAYS in the help text fails here
// too.
TEST(ListsCommandLine, TheHelpNamesEveryExportOption) {
  for (const char* option : {"--list AREAS", "--duplicates AREAS", "--new DAYS", "--format FORMAT", "--sort ORDER",
                             "--on-disk", "--by-content"})
    EXPECT_NE(usageText().find(option), std::string::npos) << option;
}
