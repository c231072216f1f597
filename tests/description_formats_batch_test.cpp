// The description formats and the words guard as a cron run meets them: the
// real binary, no terminal, standard input from /dev/null.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "tests/test_support.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {
// 45 characters, one more than the 44 that the lines format keeps, so exactly the "!" falls off
// there. The last space comes after 39 characters, which is where wrap breaks.
const std::string Letters45 = "The quick brown fox jumps over the lazy dogs!";

// The board lives under one scratch directory and serves as drive C: for the program. scratch must
// stay declared before root, because root's initializer reads scratch.path.
struct ZipBoard {
  ScratchDir scratch;
  std::string root = scratch.path + "/board";
  ZipBoard() {
    fs::create_directories(root + "/QW");
    fs::create_directories(root + "/FILES");
    writeFile(root + "/REZEVORI.CFG", "C:\\QW\\QWFAREA.DAT\r\nC:\\QW\\DISPLAY\\\r\nY\r\n");
    writeFile(root + "/QW/QWFAREA.DAT", areaRecord("Tests", "C:\\FILES\\"));
  }
  // C:\FILES\<name> holding one description member.
  void zipWith(const std::string& name, const std::string& member, const std::string& bytes) {
    std::string stage = scratch.path + "/stage-" + name;
    fs::create_directories(stage);
    writeFile(stage + "/" + member, bytes);
    // The cd makes zip store the member under its bare name instead of a path through the stage
    // directory. A failed ASSERT_EQ leaves only this helper, so the calling test still runs on.
    std::string command = "cd " + shq(stage) + " && zip -q -X " + shq(root + "/FILES/" + name) + " " + shq(member);
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string batch(const std::string& options) {
    std::string out = scratch.path + "/out.txt";
    // options goes in unquoted so that the shell splits "--description-format lines" into two
    // arguments. Standard error joins standard output, so a caller expecting "" also rules out
    // error messages. Each run overwrites out.txt, which lies outside the board.
    std::string command = "cd " + shq(root) + " && REZEVORI_DRIVES=C=" + shq(root) + " " + shq(rezevoriBinary()) +
                          " --batch 1 --quiet " + options + " >" + shq(out) + " 2>&1 </dev/null";
    int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << readFile(out);
    return readFile(out);
  }
  std::string listing() { return readFile(root + "/FILES/DOZIDOD.AVO"); }
};

// NEWDOT.ZIP is left out of the listing on purpose: it is the new file that --add-new has to add,
// while the other three test what happens to an existing entry.
void makeBoard(ZipBoard& b) {
  b.zipWith("NSWP1020.ZIP", "DESC.SDI", ".\r\n");
  // The s suffix keeps all 13 bytes. As a plain C string the description would end at the first
  // \0, after five.
  b.zipWith("SIGNED.ZIP", "FILE_ID.DIZ", "\x89\x01\x0c\x03\x05\0\x2d\xa1\x11\x02\x01\0\0"s);
  b.zipWith("LONG.ZIP", "FILE_ID.DIZ", Letters45 + "\r\nsecond line\r\n");
  b.zipWith("NEWDOT.ZIP", "FILE_ID.DIZ", "- . -\r\n");
  writeFile(b.root + "/FILES/DOZIDOD.AVO",
            "NSWP1020.ZIP  1,000  01-01-90  IBM version of NSWP file manager\r\n"
            "SIGNED.ZIP    1,000  01-01-90  Signed release notes\r\n"
            "LONG.ZIP      1,000  01-01-90  Old words\r\n");
}
}  // namespace

TEST(DescriptionFormatsBatch, JunkKeepsTheOldEntryAndLongLinesWrap) {
  ZipBoard b;
  makeBoard(b);
  std::string report = b.batch("--add-new");
  std::string listing = b.listing();
  EXPECT_NE(listing.find("NSWP1020.ZIP  1,000  01-01-90  IBM version of NSWP file manager\r\n"), std::string::npos)
      << listing;
  EXPECT_NE(listing.find("SIGNED.ZIP    1,000  01-01-90  Signed release notes\r\n"), std::string::npos) << listing;
  // The literal is split after \x02 because a hex escape takes every hex digit that follows, and
  // the d of "dogs!" is one.
  EXPECT_NE(listing.find("The quick brown fox jumps over the lazy\x02" "dogs!\x02second line\r\n"), std::string::npos)
      << listing;
  EXPECT_NE(listing.find("No Description Provided!"), std::string::npos) << listing;
  for (const char* line : {"  NSWP1020.ZIP: description holds no text, old entry kept\n",
                           "  SIGNED.ZIP: description looks binary, old entry kept\n",
                           "  LONG.ZIP: 1 line wrapped\n",
                           "  NEWDOT.ZIP: description holds no text, added as \"No Description Provided!\"\n"})
    EXPECT_NE(report.find(line), std::string::npos) << line << report;
}

// The same line wraps again every night: once the listing holds it, that is
// no news, and a quiet night over such a board prints nothing.
TEST(DescriptionFormatsBatch, AWrapAlreadyInTheListingIsNoNews) {
  ZipBoard b;
  makeBoard(b);
  ASSERT_NE(b.batch("--add-new").find("  LONG.ZIP: 1 line wrapped\n"), std::string::npos);
  const std::string listing = b.listing();
  // The exact comparison covers the junk archives too: their "old entry kept" lines must not come
  // back on the second run either.
  EXPECT_EQ(b.batch(""), "");
  EXPECT_EQ(b.listing(), listing);
}

TEST(DescriptionFormatsBatch, EachFormatOnTheCommandLine) {
  // lines drops the 45th character. wrap moves "dogs!" down whole. joined turns line ends into
  // spaces and breaks after 43 characters, inside "dogs!", which also leaves the space before
  // \r\n.
  struct Case {
    const char* option;
    std::string text;   // LONG.ZIP's description as written
    const char* note;   // what the report says of it, "" for nothing
  } cases[] = {
      {"--description-format lines", "The quick brown fox jumps over the lazy dogs\x02second line\r\n",
       "  LONG.ZIP: 1 line cut at 44 characters\n"},
      {"--description-format=wrap", "The quick brown fox jumps over the lazy\x02" "dogs!\x02second line\r\n",
       "  LONG.ZIP: 1 line wrapped\n"},
      {"--description-format joined", "The quick brown fox jumps over the lazy dog\x02s! second line \r\n", ""},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh board, since a run rewrites the listing and a wrap already in it is
    // not reported again.
    ZipBoard b;
    makeBoard(b);
    std::string report = b.batch(c.option);
    EXPECT_NE(b.listing().find("LONG.ZIP"), std::string::npos);
    EXPECT_NE(b.listing().find(c.text), std::string::npos) << c.option << "\n" << b.listing();
    // The else branch searches for the start shared by the cut and wrapped notes, so either one
    // fails the joined case.
    if (*c.note) EXPECT_NE(report.find(c.note), std::string::npos) << c.option << "\n" << report;
    else EXPECT_EQ(report.find("LONG.ZIP: 1 line"), std::string::npos) << c.option << "\n" << report;
  }
}

TEST(DescriptionFormatsBatch, RealArchiveWithADotForADescriptionKeepsItsEntry) {
  std::string real = std::string(REZEVORI_SOURCE_DIR) + "/../shared/realdata";
  std::string archive = real + "/fileareas/walnut_STARLET/NSWP1020.ZIP";
  std::string pssa = real + "/arj/PSSA411.ARJ";
  if (!fs::exists(archive) || !fs::exists(pssa)) GTEST_SKIP() << "no real data at " << real;
  ZipBoard b;
  // The run works on copies, so the shared archives stay out of its reach.
  fs::copy_file(archive, b.root + "/FILES/NSWP1020.ZIP");
  fs::copy_file(pssa, b.root + "/FILES/PSSA411.ARJ");
  const std::string old = "NSWP1020.ZIP  1,000  01-01-90  IBM version of NSWP file manager...\r\n";
  writeFile(b.root + "/FILES/DOZIDOD.AVO", old + "PSSA411.ARJ  1,000  01-01-90  Old words\r\n");
  std::string report = b.batch("");
  // Position 0 means the old entry is unchanged and still comes first in the listing.
  EXPECT_EQ(b.listing().find(old), 0u) << b.listing();
  EXPECT_NE(report.find("  NSWP1020.ZIP: description holds no text, old entry kept\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  PSSA411.ARJ: 7 lines wrapped\n"), std::string::npos) << report;
}
