/*
 * Checks foreign lists at two levels. The reader is called directly: detectForeignFormat picks a
 * format from the bytes and readForeignList turns them into names with words, whose lines are
 * parted by \n. Then the binary runs --import on a scratch board and the listing it writes is
 * compared, with those lines parted by \x02. One table, Formats, serves both levels, so a fixture
 * and its expected entries must change together. The tests on real lists skip themselves when that
 * data is not installed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "single/foreign_list.h"
#include "single/import_list.h"
#include "tests/single_board.h"

// Foreign description lists read in each format, told apart by their lines,
// and taken into an area by --import: the list's words, continuation lines
// included, for every file it names that is on the disk.

#ifndef REZEVORI_SOURCE_DIR
#define REZEVORI_SOURCE_DIR "."
#endif

namespace fs = std::filesystem;

namespace {
// The source directory comes from the build; without it the fixtures are looked for below the
// working directory.
std::string listFixture(const std::string& name) {
  return std::string(REZEVORI_SOURCE_DIR) + "/tests/fixtures/single/" + name;
}

// The description starts at offset 33 (12 + 9 + 2 + 8 + 2), a number wordsOf counts on as well.
std::string line(const char* name, const char* size, const std::string& text) {
  char fixed[64];
  std::snprintf(fixed, sizeof fixed, "%-12s%9s  %s  ", name, size, "03-15-94");
  return fixed + text + "\r\n";
}

// Area 2 holds four files and no listing.
void utilitiesArea(SingleBoard& board) {
  // Chosen to fit the fixtures: EXTRA.ZIP is in none of them, GONE.ZIP, which they all name, is
  // missing here, and tetris.zip is in lower case while the lists have it in upper case.
  board.file(board.utils("DOOM.ZIP"), "doom");
  board.file(board.utils("tetris.zip"), "tetris");
  board.file(board.utils("PACMAN.ZIP"), "pac");
  board.file(board.utils("EXTRA.ZIP"), "extra");
}

struct FormatCase {
  const char* fixture;
  ForeignFormat format;
  // In the order the reader returns them, which is compared by position; lines of words are parted
  // by \n.
  std::vector<std::pair<std::string, std::string>> entries;  // name, words
};

// PACMAN.ZIP, named without words, appears in FILES.BBS alone. In the PCBoard list the uploader's
// line counts as part of the words, and the DESCRIPT.ION entries have one line each.
const std::vector<FormatCase> Formats{
    {"FILES.BBS", ForeignFormat::FilesBbs,
     {{"DOOM.ZIP", "Doom shareware, episode one\nwith the level editor"},
      {"TETRIS.ZIP", "Falling blocks\nin colour\nand sound"},
      {"GONE.ZIP", "Not on the disk"},
      {"PACMAN.ZIP", ""}}},
    {"00-INDEX.TXT", ForeignFormat::PcBoard,
     {{"DOOM.ZIP", "Doom shareware, episode one\nwith the level editor"},
      {"TETRIS.ZIP", "Falling blocks\nUploaded by: Joe"},
      {"GONE.ZIP", "Not on the disk"}}},
    {"DESCRIPT.ION", ForeignFormat::DescriptIon,
     {{"DOOM.ZIP", "Doom shareware, episode one"}, {"TETRIS.ZIP", "Falling blocks"}, {"GONE.ZIP", "Not on the disk"}}},
};
}  // namespace

TEST(ForeignList, EachFormatReadAndToldByItsLines) {
  for (const FormatCase& c : Formats) {
    std::string bytes = readFile(listFixture(c.fixture));
    EXPECT_EQ(detectForeignFormat(bytes), c.format) << c.fixture;
    std::vector<ForeignEntry> read = readForeignList(bytes, c.format);
    // Must stop the test when it fails, as the loop below uses one index for both lists.
    ASSERT_EQ(read.size(), c.entries.size()) << c.fixture;
    for (std::size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(read[i].name, c.entries[i].first) << c.fixture;
      EXPECT_EQ(read[i].words, c.entries[i].second) << c.fixture << " " << read[i].name;
    }
  }
}

TEST(ForeignList, LinesThatDoNotTellTheirFormat) {
  // In the last sample both names fill twelve columns and one blank follows, which looks the same
  // in a list with padded columns as in one that puts a single blank after the name.
  for (const char* bytes : {"", "\r\n\r\n", " only a heading\r\n", "LONGNAME.ZIP one\r\nOTHERNAM.ZIP two\r\n"})
    EXPECT_EQ(detectForeignFormat(bytes), ForeignFormat::Unknown) << bytes;
  // A name given twice keeps its first words; a comment ends an entry.
  std::vector<ForeignEntry> read = readForeignList("A.ZIP  one\r\nA.ZIP  two\r\n-- note\r\n   not A's\r\n", ForeignFormat::FilesBbs);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].words, "one");
}

// Each format gets a fresh board, so every import starts from an area without a listing.
TEST(SingleFileImport, EachFormatIntoAnAreaWithoutAListing) {
  for (const FormatCase& c : Formats) {
    SingleBoard board;
    utilitiesArea(board);
    SingleRunOutput run = runSingle(board, "--import 2 " + shq(listFixture(c.fixture)));
    EXPECT_EQ(run.status, 0) << c.fixture << run.out << run.err;
    std::string expected;
    // The outer loop fixes the order of the expected listing, which is by name and not by the
    // list: FILES.BBS has PACMAN.ZIP last, yet it is written before TETRIS.ZIP. A name the list
    // lacks adds nothing, so PACMAN.ZIP is expected from FILES.BBS alone.
    for (const char* name : {"DOOM.ZIP", "PACMAN.ZIP", "TETRIS.ZIP"})
      for (const auto& [listed, words] : c.entries)
        if (listed == name) {
          // PACMAN.ZIP holds "pac" and no archive, so with no words in the list either, the stock
          // phrase is what remains.
          std::string text = words.empty() ? "No Description Provided!" : words;
          for (char& ch : text)
            if (ch == '\n') ch = '\x02';
          // The first letter picks the size: "doom" has 4 bytes, "pac" 3 and "tetris" 6.
          expected += line(name, name[0] == 'D' ? "0,004" : name[0] == 'P' ? "0,003" : "0,006", text);
        }
    EXPECT_EQ(readFile(board.utils("dozidod.avo")), expected) << c.fixture;
    EXPECT_NE(run.out.find(std::string("read as ") + foreignFormatName(c.format)), std::string::npos) << run.out;
    // A name without a file is reported but leaves the status at 0, since other files of the list
    // were taken.
    EXPECT_NE(run.out.find("GONE.ZIP: named by the list, not in the download directory\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("EXTRA.ZIP: in the download directory, not named by the list\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("dozidod.avo made, the area had no listing"), std::string::npos) << run.out;
  }
}

TEST(SingleFileImport, ListedEntriesTakeTheListsWordsOnlyWithReplace) {
  SingleBoard board;
  utilitiesArea(board);
  std::string listing = board.utils("dozidod.avo");
  // The entry starts with words of its own and an uploader line, so it can be seen which of the
  // two --replace touches.
  writeFile(listing, line("DOOM.ZIP", "0,004", "Our own words\x02Uploaded By: Sysop"));
  std::string list = shq(listFixture("00-INDEX.TXT"));
  SingleRunOutput run = runSingle(board, "--import 2 " + list);
  EXPECT_EQ(run.status, 0) << run.out;
  // Fifty characters are the 33 of the fixed part and 17 of the text, up to "Upl". What follows is
  // left out, because this import also adds TETRIS.ZIP to the listing.
  EXPECT_EQ(readFile(listing).substr(0, 50), line("DOOM.ZIP", "0,004", "Our own words\x02Uploaded By: Sysop").substr(0, 50));
  EXPECT_NE(run.out.find("DOOM.ZIP: already listed, entry kept"), std::string::npos) << run.out;
  // Taken after the first import, so the diff below covers just what --replace changes.
  std::string before = readFile(listing);
  SingleRunOutput dry = runSingle(board, "--import 2 " + list + " --replace --dry-run --charset utf8");
  EXPECT_EQ(readFile(listing), before);
  run = runSingle(board, "--import 2 " + list + " --replace");
  EXPECT_EQ(run.status, 0) << run.out;
  // The dry run's diff, applied to the old listing, has to give what the real run wrote.
  EXPECT_EQ(patchedListing(board, before, diffOf(dry.out)), shownListing(readFile(listing))) << dry.out;
  // The head with its line end has 35 characters, so 95 are compared, 62 of them text. The list's
  // two lines take 27 and 21 with a \x02 after each, 50 in all, and the other 12 are "Uploaded
  // By:". The comparison thus reaches into the board's own line, which has to outlive the new
  // words.
  EXPECT_EQ(readFile(listing).substr(0, line("DOOM.ZIP", "0,004", "").size() + 60),
            line("DOOM.ZIP", "0,004", "Doom shareware, episode one\x02with the level editor\x02Uploaded By: Sysop")
                .substr(0, line("DOOM.ZIP", "0,004", "").size() + 60));
}

TEST(SingleFileImport, AListWhoseFormatCannotBeToldAsksForFrom) {
  SingleBoard board;
  utilitiesArea(board);
  writeFile(board.root + "/LIST.TXT", "LONGNAME.ZIP one\r\nOTHERNAM.ZIP two\r\n");
  board.file(board.utils("LONGNAME.ZIP"), "long");
  SingleRunOutput run = runSingle(board, "--import 2 LIST.TXT");
  // An undecided format is refused before anything is written: status 2, a hint on standard error
  // and no listing made.
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--from"), std::string::npos) << run.err;
  EXPECT_FALSE(fileExists(board.utils("dozidod.avo")));
  run = runSingle(board, "--import 2 LIST.TXT --from descript.ion");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // OTHERNAM.ZIP is in the list but not on the disk, so it gets no entry. One file taken is enough
  // for status 0.
  EXPECT_EQ(readFile(board.utils("dozidod.avo")), line("LONGNAME.ZIP", "0,004", "one"));
  // A list that names no file on the disk writes nothing, and says so.
  writeFile(board.root + "/NONE.BBS", "NOPE.ZIP    nothing\r\n");
  run = runSingle(board, "--import 2 NONE.BBS");
  // Unlike the single missing names above, a list that matches no file at all counts as a failure.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("no file the list names is in the download directory; nothing written"), std::string::npos)
      << run.out;
}

namespace {
// The words of an entry line and its continuation lines as one run of words.
std::string wordsOf(const std::string& listing, const std::string& name) {
  // The newline in front ties the match to the start of a line, so a name mentioned inside another
  // entry's words isn't found. The very first line has no newline before it and is tested
  // separately.
  std::size_t at = listing.find("\n" + name + " ");
  if (at == std::string::npos) {
    at = listing.rfind(name + " ", 0) == 0 ? 0 : std::string::npos;
  } else {
    // Steps over the newline that was matched, so that at points to the name in both cases.
    ++at;
  }
  if (at == std::string::npos) return "(not listed)";
  std::string text;
  std::size_t end = listing.find('\n', at);
  // Skips the fixed part of the entry line; the 33 must agree with the widths in line().
  text = listing.substr(at + 33, end - at - 33);
  // Continuation lines start with \x02. That byte is copied along and serves as the gap between
  // the last word of one line and the first of the next.
  while (end + 1 < listing.size() && listing[end + 1] == '\x02') {
    std::size_t next = listing.find('\n', end + 1);
    text += listing.substr(end + 1, next - end - 1);
    end = next;
  }
  std::string words;
  for (char c : text) {
    bool gap = c == ' ' || c == '\x02' || c == '\r';
    // Drops a gap at the start or after another gap, so "one\x02 two" gives "one two".
    if (gap && (words.empty() || words.back() == ' ')) continue;
    words += gap ? ' ' : c;
  }
  while (!words.empty() && words.back() == ' ') words.pop_back();
  return words;
}

// The list's side of the comparison, squeezed the same way as wordsOf does the listing's. An
// import may break long lines at other places than the list did, so only the run of words can be
// compared: "a\n  b" becomes "a b".
std::string joined(const std::string& words) {
  std::string out;
  for (char c : words) {
    bool gap = c == ' ' || c == '\n' || c == '\t';
    if (gap && (out.empty() || out.back() == ' ')) continue;
    out += gap ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}
}  // namespace

TEST(SingleFileImport, TheRealListsOfACdArea) {
  for (const char* area : {"fileareas/walnut_STARLET", "fileareas/walnut_JSAGE_ZNODE3_LATEST"}) {
    std::string missing = missingRealData({area});
    // Skipping leaves the whole test, so an area missing here also keeps a later one from being
    // tried.
    if (!missing.empty()) GTEST_SKIP() << missing;
    std::string real = realDataDir() + "/" + area;
    std::vector<std::string> lists;
    for (const char* name : {"FILES.BBS", "00-INDEX.TXT", "FILES.PCB", "DESCRIPT.ION"})
      if (fs::exists(real + "/" + name)) lists.push_back(name);
    // A new board for each list, or entries from the list before would be found already listed and
    // kept.
    for (const std::string& list : lists) {
      SingleBoard board;
      std::set<std::string> onDisk;
      for (auto& e : fs::directory_iterator(real)) {
        std::string name = e.path().filename().string();
        // The lists and text files themselves are not copied. They are missing from onDisk too, so
        // entries that name them are passed over below.
        if (name == "FILES.BBS" || name == "DESCRIPT.ION" || name.find(".TXT") != std::string::npos || name == "FILES.PCB")
          continue;
        fs::copy_file(e.path(), board.utils(name));  // into the scratch board, never into the tree
        onDisk.insert(name);
      }
      SingleRunOutput run = runSingle(board, "--import 2 " + shq(real + "/" + list));
      ASSERT_EQ(run.status, 0) << area << " " << list << run.out << run.err;
      std::string listing = readFile(board.utils("dozidod.avo"));
      std::string bytes = readFile(real + "/" + list);
      // The run was given no --from, so it had to tell the format from the same bytes.
      ForeignFormat format = detectForeignFormat(bytes);
      EXPECT_NE(format, ForeignFormat::Unknown) << list;
      std::size_t taken = 0;
      for (const ForeignEntry& entry : readForeignList(bytes, format)) {
        // The run writes no entry for a name without a file, so there is nothing to look up.
        if (!onDisk.count(entry.name)) continue;
        ++taken;
        std::string words = entry.words.empty() ? "" : joined(entry.words);
        if (words.empty()) continue;  // the archive's own words, or none
        EXPECT_EQ(wordsOf(listing, entry.name), words) << area << " " << list << " " << entry.name;
      }
      // Guards against a loop that compared next to nothing, as when the reader returns few
      // entries or names that don't match the files. Entries without words count here too.
      EXPECT_GT(taken, 5u) << area << " " << list;
    }
  }
}

TEST(SingleFileImport, ContinuationLinesOfARealPcBoardList) {
  std::string missing = missingRealData({"fileareas/walnut_JSAGE_ZNODE3_LATEST/FILES.PCB"});
  if (!missing.empty()) GTEST_SKIP() << missing;
  std::string bytes = readFile(realDataDir() + "/fileareas/walnut_JSAGE_ZNODE3_LATEST/FILES.PCB");
  // Reading the bytes as another format would make the words below meaningless, so the test stops
  // here if the detection differs.
  ASSERT_EQ(detectForeignFormat(bytes), ForeignFormat::PcBoard);
  for (const ForeignEntry& entry : readForeignList(bytes, ForeignFormat::PcBoard))
    if (entry.name == "ARUNZ11.LBR") {
      // Each continuation line stays a line of its own, and the two blanks inside the fourth are
      // kept: the reader doesn't squeeze blanks. The uploader's line comes through as ordinary
      // words.
      EXPECT_EQ(entry.words,
                "Z-System (CP/M) extended command processor\nfor running aliases (Alias RUN for Z-system).\n"
                "Version 1.1 has had some minor bugs fixed by\nHoward Goldstein.  Full source is included.\n"
                "Uploaded by: Jay Sage");
    }
}

TEST(SingleFileImport, AListInAnotherCodePageIsNamed) {
  // An empty answer means no other code page was recognised. The bytes 82 and 84 stand alone
  // between ASCII letters, which valid UTF-8 doesn't allow.
  EXPECT_EQ(otherCodePage("DOOM.ZIP  Caf\x82 au lait, \x84pfel\r\n"), "") << "code page 437 accents";
  // C3 A9 is a well-formed UTF-8 pair, the accented e.
  EXPECT_EQ(otherCodePage("DOOM.ZIP  Caf\xc3\xa9\r\n"), "UTF-8");
  std::string missing = missingRealData({"listings/superhackerdocs_FILES.BBS"});
  if (!missing.empty()) GTEST_SKIP() << missing;
  EXPECT_EQ(otherCodePage(readFile(realDataDir() + "/listings/superhackerdocs_FILES.BBS")), "code page 866 (Cyrillic)");
}

TEST(SingleFileImport, ACdRomAreasFirstListingInTheDisplayDirectory) {
  SingleBoard board;
  // Files are put in the CD's directory, while the listing is expected in the display directory,
  // under a name that ends in the area's number.
  board.file(board.root + "/CDROM/DOOM.ZIP", "doom");
  board.file(board.root + "/CDROM/TETRIS.ZIP", "tetris");
  SingleRunOutput run = runSingle(board, "--import 3 " + shq(listFixture("FILES.BBS")));
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // FILES.BBS also names GONE.ZIP and PACMAN.ZIP, which are not on this CD, so two entries remain.
  EXPECT_EQ(readFile(board.root + "/QW/DISPLAY/qwfiles.3"),
            line("DOOM.ZIP", "0,004", "Doom shareware, episode one\x02with the level editor") +
                line("TETRIS.ZIP", "0,006", "Falling blocks\x02in colour\x02" "and sound"));
  EXPECT_FALSE(fileExists(board.root + "/CDROM/dozidod.avo")) << "nothing is written beside the CD's files";
}
