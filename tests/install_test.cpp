/*
 * Installs the build into a scratch prefix and looks at what lands there, then holds the manual
 * page against the program's own usage and version text and against the README. The page is
 * examined in two forms: the raw roff, where a hyphen is written \-, and the plain text groff lays
 * out, which renderedSection cuts down to one section. The tests that need the laid-out form skip
 * themselves when groff is absent. They share only the path of the page and the small helpers, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "tests/test_support.h"

// cmake --install puts the binary and the manual page under the prefix, and
// the page renders cleanly and keeps up with the program's help.

namespace {
// The page in the source tree; the install test compares the installed copy with it byte for byte,
// so what the other tests find holds for both.
const std::string ManualPage = std::string(REZEVORI_SOURCE_DIR) + "/doc/rezevori.1";

bool hasGroff() { return !shellOutput("command -v groff").empty(); }
}  // namespace

TEST(Install, BinaryAndManualPageUnderThePrefix) {
  ScratchDir dir;
  std::string prefix = dir.path + "/prefix with a blank";
  // The prefix contains a blank, hence the single quotes around each path. The exit status travels
  // as the last line of the output, next to the error text that 2>&1 folds in.
  std::string log = shellOutput(std::string("'") + REZEVORI_CMAKE + "' --install '" + REZEVORI_BUILD_DIR +
                                "' --prefix '" + prefix + "' 2>&1; echo status=$?");
  ASSERT_NE(log.find("status=0"), std::string::npos) << log;

  std::string binary = prefix + "/bin/rezevori";
  struct stat st {};
  ASSERT_EQ(stat(binary.c_str(), &st), 0) << log;
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_EQ(shellOutput("'" + binary + "' --version </dev/null"), std::string(versionText()) + "\n");
  // RAR and 7-Zip are read by a program of its own, looked for beside rezevori
  struct stat reader {};
  ASSERT_EQ(stat((prefix + "/bin/rezevori-archive-reader").c_str(), &reader), 0) << log;
  EXPECT_TRUE(reader.st_mode & S_IXUSR);

  std::string page = prefix + "/share/man/man1/rezevori.1";
  ASSERT_TRUE(fileExists(page)) << log;
  EXPECT_EQ(readFile(page), readFile(ManualPage));
}

TEST(ManualPage, RendersWithoutWarnings) {
  if (!hasGroff()) GTEST_SKIP() << "groff is not installed";
  // With -z groff prints no page and -ww turns on its warnings, so whatever text comes back is a
  // complaint.
  EXPECT_EQ(shellOutput("groff -man -Tutf8 -ww -z '" + ManualPage + "' 2>&1"), "");
  // The -cbou options go to the terminal driver and switch off escape sequences and overstriking,
  // which would otherwise break up the headings searched for below.
  std::string text = shellOutput("groff -man -Tutf8 -P-cbou '" + ManualPage + "' 2>/dev/null");
  for (const char* heading : {"SYNOPSIS", "OPTIONS", "CONFIGURATION FILE", "DRIVE LETTERS", "SCREEN PICTURES",
                              "UNPACKERS", "THE LISTING AND ITS BACKUP", "EXIT STATUS", "FILES"})
    EXPECT_NE(text.find(heading), std::string::npos) << heading;
}

TEST(ManualPage, KeepsUpWithTheHelp) {
  std::string page = readFile(ManualPage);
  EXPECT_NE(page.find(std::string("\"") + versionText() + "\""), std::string::npos) << "the .TH line names the version";
  std::string help = usageText();
  int options = 0;
  std::size_t at = 0;
  while ((at = help.find("--", at)) != std::string::npos) {
    // When an option ends the help text this is npos: substr then takes the rest, and the next
    // find from npos ends the loop.
    std::size_t end = help.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2);
    std::string roff;  // --dry-run as the page writes it: \-\-dry\-run
    for (char c : help.substr(at, end - at)) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(page.find(roff), std::string::npos) << help.substr(at, end - at) << " is not described";
    ++options;
    at = end;
  }
  // A floor, so that a help text in which the loop finds nothing cannot pass.
  EXPECT_GE(options, 7);
}

namespace {
// The lines of the page as groff lays it out, from `heading` to the next
// section heading.
std::vector<std::string> renderedSection(const std::string& heading) {
  std::string text = shellOutput("groff -man -Tutf8 -P-cbou '" + ManualPage + "' 2>/dev/null");
  std::vector<std::string> lines;
  bool inside = false;
  for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // Text that starts in the first column opens or closes a section. Blank lines inside it are
    // kept, since the paragraph test looks for one before each option.
    bool isHeading = !line.empty() && line[0] != ' ';
    if (isHeading) inside = line == heading;
    else if (inside) lines.push_back(line);
  }
  return lines;
}

// The long options the help names, --version for --version, -V.
std::vector<std::string> helpOptions() {
  std::string help = usageText();
  std::vector<std::string> options;
  for (std::size_t at = 0; (at = help.find("--", at)) != std::string::npos;) {
    std::size_t end = help.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2);
    std::string option = help.substr(at, end - at);
    // The help may name an option more than once; each is kept once, in order of first mention.
    if (std::find(options.begin(), options.end(), option) == options.end()) options.push_back(option);
    at = end;
  }
  return options;
}
}  // namespace

TEST(ManualPage, EveryOptionStartsAParagraphOfItsOwn) {
  if (!hasGroff()) GTEST_SKIP() << "groff is not installed";
  std::vector<std::string> lines = renderedSection("OPTIONS");
  ASSERT_FALSE(lines.empty());
  const std::string tagIndent(7, ' ');
  for (const std::string& option : helpOptions()) {
    SCOPED_TRACE(option);
    int tags = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (line.rfind(tagIndent + option, 0) != 0) continue;
      // An option that fills its line counts as followed by a blank.
      char after = line.size() > tagIndent.size() + option.size() ? line[tagIndent.size() + option.size()] : ' ';
      if (after != ' ' && after != ',') continue;  // --list, not --list-something
      ++tags;
      EXPECT_TRUE(i == 0 || lines[i - 1].empty()) << "runs on from the line before: " << line;
    }
    EXPECT_EQ(tags, 1) << "paragraphs that begin with the option";
  }
}

TEST(ManualPage, OneCronLineInTheReadmeAndThePage) {
  auto cronLines = [](const std::string& text) {
    std::vector<std::string> found;
    for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
      end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      std::size_t start = line.find_first_not_of(' ');
      if (start != std::string::npos && line.find("* * * ", start) != std::string::npos)
        found.push_back(line.substr(start));
    }
    return found;
  };
  std::vector<std::string> readme = cronLines(readFile(std::string(REZEVORI_SOURCE_DIR) + "/README.md"));
  std::string roff = readFile(ManualPage), page;
  for (std::size_t i = 0; i < roff.size(); ++i)  // \- is the page's hyphen
    if (!(roff[i] == '\\' && i + 1 < roff.size() && roff[i + 1] == '-')) page += roff[i];
  // Exactly one line in the README, so the equality below also demands exactly one in the page.
  ASSERT_EQ(readme.size(), 1u);
  EXPECT_EQ(cronLines(page), readme);
}
