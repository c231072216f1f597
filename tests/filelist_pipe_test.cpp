// Listings of period CD-ROMs that go on with an entry's description on
// lines of blanks and a '|': read as the entry's own, never written.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "filelist/pipe_continuation.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {
// Checks how lines of blanks and a '|' after a listing entry are read as part of that entry. The
// first test calls the two parsing functions directly on text in memory. The others build a small
// board in a scratch directory, run the real program on it through the shell, and compare its
// output and the listing left on disk. Files have to be in place before a run, and each run works
// on the listing the previous one left.
const std::string Bar = std::string(31, ' ') + "| ";  // the '|' at column 32

// The scratch member comes first because root is built from its path, and members are initialised
// in declaration order. The constructor makes FILES, which zipWith and the tests then write into.
struct PipeBoard {
  ScratchDir scratch;
  std::string root = scratch.path + "/board";
  PipeBoard() {
    fs::create_directories(root + "/QW");
    fs::create_directories(root + "/FILES");
    writeFile(root + "/REZEVORI.CFG", "C:\\QW\\QWFAREA.DAT\r\nC:\\QW\\DISPLAY\\\r\nY\r\n");
    writeFile(root + "/QW/QWFAREA.DAT", areaRecord("CD", "C:\\FILES\\"));
  }
  // Packs from inside a stage directory outside the board, so FILE_ID.DIZ is stored without a path
  // and no loose copy lands in FILES. It returns void because ASSERT_EQ needs that.
  void zipWith(const std::string& name, const std::string& diz) {
    std::string stage = scratch.path + "/stage-" + name;
    fs::create_directories(stage);
    writeFile(stage + "/FILE_ID.DIZ", diz);
    std::string command = "cd " + shq(stage) + " && zip -q -X " + shq(root + "/FILES/" + name) + " FILE_ID.DIZ";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string run(const std::string& options) {
    std::string out = scratch.path + "/out.txt";
    std::string command = "cd " + shq(root) + " && REZEVORI_DRIVES=C=" + shq(root) + " " + shq(rezevoriBinary()) +
                          " " + options + " >" + shq(out) + " 2>&1 </dev/null";
    int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << readFile(out);
    return readFile(out);
  }
  std::string listing() { return readFile(root + "/FILES/DOZIDOD.AVO"); }
};

// The '|' inside the box stands at column 32, just as in a real continuation; the '+' edges tell
// the two apart.
const std::string Box = std::string(31, ' ') + "+--------------+\r\n" + Bar + "inside a box |\r\n" +
                        std::string(31, ' ') + "+--------------+\r\n";
}  // namespace

TEST(PipeContinuation, RunsThatBelongAndRunsThatStay) {
  std::string line = Bar + "more words\r\n";
  // The length is in bytes from the start of the text and counts line ends: a '|' at column 30
  // gives 29 blanks + "|x" + CR LF = 33. Columns 30 to 34 count as a run, 29 and 35 do not.
  struct Case {
    const char* what;
    std::string ahead;
    std::size_t length;
  } cases[] = {
      {"two lines", line + line + "NEXT.ZIP\r\n", 2 * line.size()},
      {"up to the end of the file", line + line, 2 * line.size()},
      {"a last line without its end", line + Bar + "end", line.size() + Bar.size() + 3},
      {"a box's edge keeps the run comments", Box + "NEXT.ZIP\r\n", 0},
      {"a '|' line then an edge", line + std::string(31, ' ') + "+----+\r\n", 0},
      {"'|' at column 30", std::string(29, ' ') + "|x\r\n", 33},
      {"'|' at column 34", std::string(33, ' ') + "|x\r\n", 37},
      {"'|' at column 29 is a comment", std::string(28, ' ') + "|x\r\n", 0},
      {"'|' at column 35 is a comment", std::string(34, ' ') + "|x\r\n", 0},
      {"an 0x02 line ends the run", line + "\x02Uploaded By: SYSOP\r\n", line.size()},
      {"a blank line ends the run", line + "\r\n" + line, line.size()},
      {"no run", "NEXT.ZIP  1  01-01-90  x\r\n", 0},
      {"nothing after the entry", "", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(pipeRunLength(c.ahead, true), c.length) << c.what;
  // With false, the text may go on past what was read, and a box edge could still follow, so no
  // length is given yet.
  EXPECT_EQ(pipeRunLength(line + line, false), 0u) << "undecided while the run reaches what was read";
  EXPECT_EQ(pipeLineText(Bar + "  words  \r\n"), "words");
  EXPECT_EQ(pipeLineText(Bar + "\r\n"), "");
}

TEST(PipeContinuation, RegeneratedReplacedKeptKeptListedShown) {
  PipeBoard b;
  b.zipWith("FAUST.ZIP", "CP/M text adventure\r\n");
  b.zipWith("BOXED.ZIP", "Boxed game\r\n");
  writeFile(b.root + "/FILES/NOTES.TXT", "notes\r\n");
  // This line has the shape of a continuation but follows no entry, so it must be neither listed
  // nor removed.
  const std::string header = " Files of the CD\r\n" + Bar + "a stray line under the header\r\n";
  const std::string notes = "NOTES.TXT           7  08-09-90  Plain notes\r\n" + Bar + "kept under their entry\r\n";
  writeFile(b.root + "/FILES/DOZIDOD.AVO",
            header +
            "FAUST.ZIP      124928  08-09-90  New CP/M Text Adventure Game.\r\n" + Bar +
            "Not recommended for members of the\r\n" + Bar + "Moral Majority.\r\n" + notes +
            "BOXED.ZIP          10  01-01-90  Boxed\r\n" + Box);

  std::string listed = b.run("--list 1 --format utf8");
  for (const char* words : {"Not recommended for members of the", "Moral Majority.", "kept under their entry"})
    EXPECT_NE(listed.find(words), std::string::npos) << words << "\n" << listed;
  for (const char* words : {"inside a box", "a stray line"})
    EXPECT_EQ(listed.find(words), std::string::npos) << words << "\n" << listed;

  b.run("--batch 1 --quiet");
  std::string listing = b.listing();
  EXPECT_EQ(listing.find("Moral Majority"), std::string::npos) << "replaced with the entry\n" << listing;
  // Joining the new description directly to the NOTES.TXT entry also proves that nothing of the
  // old run is left between them.
  EXPECT_NE(listing.find("  CP/M text adventure\r\n" + notes), std::string::npos) << listing;
  EXPECT_EQ(listing.find(header), 0u) << listing;
  EXPECT_NE(listing.find("  Boxed game\r\n" + Box), std::string::npos) << "a box stays a comment\n" << listing;
}

TEST(PipeContinuation, RealCdListingListsItsLines) {
  std::string area = std::string(REZEVORI_SOURCE_DIR) + "/../shared/realdata/fileareas/walnut_JSAGE_ZNODE3_LATEST";
  if (!fs::exists(area + "/FILES.PCB")) GTEST_SKIP() << "no real data at " << area;
  PipeBoard b;
  fs::copy_file(area + "/FILES.PCB", b.root + "/FILES/DOZIDOD.AVO");
  fs::permissions(b.root + "/FILES/DOZIDOD.AVO", fs::perms::owner_write, fs::perm_options::add);
  // The ZIP is held back here, so the first batch run finds no description to put in.
  for (auto& e : fs::directory_iterator(area))
    if (e.path().extension() == ".LBR") fs::copy_file(e.path(), b.root + "/FILES/" + e.path().filename().string());
  std::string listed = b.run("--list 1 --format utf8");
  for (const char* words : {"Moral Majority.", "Uploaded by: Howard Goldstein", "Howard Goldstein.  Full source is included."})
    EXPECT_NE(listed.find(words), std::string::npos) << words << "\n" << listed;
  std::string before = b.listing();
  b.run("--batch 1 --quiet");
  EXPECT_EQ(b.listing(), before) << "no description read: every entry kept with its lines";
  fs::copy_file(area + "/ZN3MSGS.ZIP", b.root + "/FILES/ZN3MSGS.ZIP");
  b.run("--batch 1 --quiet");
  std::string after = b.listing();
  EXPECT_EQ(after.find("Files: 3  New: 03.02.94"), std::string::npos) << after;
  // A missing entry gives npos, which is less than nothing, so the assertion stops the test before
  // substr could throw.
  std::size_t entry = after.find("ZN3MSGS.ZIP"), next = after.find("\r\nZF11.LBR");
  ASSERT_LT(entry, next);
  EXPECT_EQ(after.substr(entry, next - entry).find('|'), std::string::npos) << "no old line stays under it\n" << after;
  EXPECT_NE(after.find("Howard Goldstein.  Full source is included."), std::string::npos) << "the others keep theirs";
}
