#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/command_line.h"
#include "tests/test_support.h"

// cmake --install puts the binary and the manual page under the prefix, and
// the page renders cleanly and keeps up with the program's help.

namespace {
const std::string ManualPage = std::string(REZEVORI_SOURCE_DIR) + "/doc/rezevori.1";

bool hasGroff() { return !shellOutput("command -v groff").empty(); }
}  // namespace

TEST(Install, BinaryAndManualPageUnderThePrefix) {
  ScratchDir dir;
  std::string prefix = dir.path + "/prefix with a blank";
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
  EXPECT_EQ(shellOutput("groff -man -Tutf8 -ww -z '" + ManualPage + "' 2>&1"), "");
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
    std::size_t end = help.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2);
    std::string roff;  // --dry-run as the page writes it: \-\-dry\-run
    for (char c : help.substr(at, end - at)) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(page.find(roff), std::string::npos) << help.substr(at, end - at) << " is not described";
    ++options;
    at = end;
  }
  EXPECT_GE(options, 7);
}
