// The file list as callers, mail and the web get it: the exact bytes of
// each format for the small board, the orders, the filters, and the text
// format on a terminal.
#include <gtest/gtest.h>

#include <sstream>

#include "filelist/list_format.h"
#include "tests/lists_board.h"

namespace {
// The names at the start of the entries' first lines, in order.
std::vector<std::string> listedNames(const std::string& utf8) {
  std::vector<std::string> names;
  std::istringstream in(utf8);
  for (std::string line; std::getline(in, line);) {
    // Titles, area headings, figures and continuation lines begin with a space, and the utf8 rule
    // lines with a byte above 0x7F, so only entries pass. The cast is needed because std::isalnum
    // is undefined for a negative char.
    if (line.empty() || !std::isalnum(static_cast<unsigned char>(line[0]))) continue;
    names.push_back(line.substr(0, line.find(' ')));
  }
  return names;
}

using Names = std::vector<std::string>;
}  // namespace

// The first two cases share one golden file because text is the default format. The last must give
// the same bytes as the json case, with the options written with = and the configuration file
// named.
TEST(ListsFormat, EachFormatGivesExactlyItsGoldenBytes) {
  ListsBoard board;
  const struct {
    const char* arguments;
    const char* golden;
  } cases[] = {
      {"--list 1-3", "board.txt"},
      {"--list 1-3 --format text", "board.txt"},
      {"--list 1-3 --format utf8", "board.utf8"},
      {"--list 1-3 --format json", "board.json"},
      {"--list 1-3 --format html", "board.html"},
      {"--list=1-3 --format=json REZEVORI.CFG", "board.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    ExportRun run = runLists(board, c.arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, listsFixture(c.golden));
  }
}

TEST(ListsFormat, TextKeepsTheListingsBytesAndTheOthersOnlyGlyphs) {
  ListsBoard board;
  std::string text = runLists(board, "--list 1-3").out;
  EXPECT_NE(text.find("\xC9\xCD\xCD\xBB Art \x1B[1mbold\x1B[0m\r\n"), std::string::npos);
  // The literal is split after \x07 because a hex escape takes every hex digit that follows, and
  // the "be" of "bell" would join it.
  EXPECT_NE(text.find("Tools\x01smile\x07" "bell\x7Fhouse\tTab\r\n"), std::string::npos);
  EXPECT_NE(text.find("Area 2: Utilit\x84ten & Tools\r\n"), std::string::npos);
  EXPECT_EQ(text.find("NEVER.ZIP"), std::string::npos) << "nothing after Ctrl-Z";
  EXPECT_EQ(text.find("QWFILES.BAK"), std::string::npos) << "the board's own files are not listed";
  EXPECT_EQ(text.find("-----"), std::string::npos) << "a separator row is not a file";
  for (const char* format : {"utf8", "json", "html"}) {
    SCOPED_TRACE(format);
    std::string out = runLists(board, std::string("--list 1-3 --format ") + format).out;
    // Without the cast, the bytes of multi-byte UTF-8 characters would be negative where char is
    // signed and count as controls.
    for (char c : out) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n') << int(c);
    // DEL lies above 0x20, so the loop does not catch it.
    EXPECT_EQ(out.find('\x7F'), std::string::npos);
    EXPECT_NE(out.find("\u2554\u2550\u2550\u2557 Art \u2190[1mbold\u2190[0m"), std::string::npos);
    EXPECT_NE(out.find("Tools\u263Asmile\u2022bell\u2302house\u25CBTab"), std::string::npos);
  }
}

// A line longer than 256 characters is read in the pass's pieces, each a
// line of its own: the list shows what a pass over the area works on.
TEST(ListsFormat, ALongLineIsListedInThePiecesThePassReads) {
  ListsBoard board;
  // The lengths put the cuts where the test wants them: 33 columns of name, size and date plus 223
  // make 256, 0x02 plus 255 make the next 256, and 88 are left, 600 in all.
  const std::string a(223, 'a'), b(255, 'b'), c(88, 'c');
  const std::string longLine = entry("LONG.ZIP", "0,600", "01-02-03", a + "\x02" + b + c);
  ASSERT_EQ(longLine.size(), 600u);
  const std::string listing = longLine + "\r\n" + entry("NEXT.ZIP", "0,004", "01-02-03", "After it\r\n");
  writeFile(board.root + "/FILES/EMPTY/dozidod.avo", listing);
  // Four bytes on the disk against 600 in the listing: the 604 bytes expected below (600 + 4) can
  // only come from the listing's sizes.
  writeFile(board.root + "/FILES/EMPTY/LONG.ZIP", "long");
  writeFile(board.root + "/FILES/EMPTY/NEXT.ZIP", "next");

  std::vector<std::string> pieces;
  forEachListingPiece(listing, [&](const char* piece, std::size_t length) { pieces.emplace_back(piece, length); });
  const std::vector<std::string> passReads = {longLine.substr(0, 256), "\x02" + b, c + "\n",
                                              entry("NEXT.ZIP", "0,004", "01-02-03", "After it\n")};
  ASSERT_EQ(pieces, passReads);

  // The entry's own piece, the continuation piece that begins with 0x02 as
  // its segment, and the rest a line of its own that belongs to no entry.
  ExportRun run = runLists(board, "--list 4");
  EXPECT_EQ(run.status, 0) << run.err;
  // The 0x02 itself is not shown; 33 spaces bring the continuation under the description column.
  // NEXT.ZIP follows directly in the searched text, so nothing of the 88 left over may stand
  // between.
  const std::string shown = longLine.substr(0, 256) + "\r\n" + std::string(33, ' ') + b + "\r\n" +
                            entry("NEXT.ZIP", "0,004", "01-02-03", "After it\r\n");
  EXPECT_NE(run.out.find(shown), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("ccc"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" 2 files, 604 bytes\r\n"), std::string::npos) << run.out;
}

TEST(ListsSort, OrdersTheEntriesWithinEachArea) {
  ListsBoard board;
  // Areas keep their order and only entries within one move: three names, three, then one. Area 1
  // shows the directions. By size the largest comes first (123,456, then 2,048, then 5). By date
  // the newest does, with GONE.ARJ of 01-01-00 ahead of ART.ZIP of 12-31-99, so 00 counts as later
  // than 99. Names sort without regard to case, which puts game.zip between COPY.ZIP and
  // TOOLS.ZIP.
  const struct {
    const char* sort;
    Names names;
  } cases[] = {
      {"listing", {"GAME.ZIP", "ART.ZIP", "GONE.ARJ", "TOOLS.ZIP", "game.zip", "COPY.ZIP", "CDGAME.ZIP"}},
      {"name", {"ART.ZIP", "GAME.ZIP", "GONE.ARJ", "COPY.ZIP", "game.zip", "TOOLS.ZIP", "CDGAME.ZIP"}},
      {"date", {"GONE.ARJ", "ART.ZIP", "GAME.ZIP", "COPY.ZIP", "TOOLS.ZIP", "game.zip", "CDGAME.ZIP"}},
      {"size", {"GAME.ZIP", "ART.ZIP", "GONE.ARJ", "COPY.ZIP", "game.zip", "TOOLS.ZIP", "CDGAME.ZIP"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sort);
    ExportRun run = runLists(board, std::string("--list 1-3 --format utf8 --sort ") + c.sort);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(listedNames(run.out), c.names);
    // The figures do not depend on the order.
    EXPECT_NE(run.out.find(" Total: 3 areas, 7 files, 2,493,531 bytes\n"), std::string::npos);
  }
}

TEST(ListsFilter, NewDaysListsOnlyRecentEntriesAndAreasThatHaveThem) {
  ListsBoard board;
  // The titles have their own wording for 0 days and for 1. The names grow with the span: WEEK.ZIP
  // enters between 3 and 10 days, MONTH.ZIP between 10 and 40.
  const struct {
    const char* days;
    Names names;
    const char* title;
  } cases[] = {
      {"0", {"TODAY.ZIP"}, " New files of today\n"},
      {"3", {"TODAY.ZIP"}, " New files of the last 3 days\n"},
      {"1", {"TODAY.ZIP"}, " New files of the last day\n"},
      {"10", {"TODAY.ZIP", "WEEK.ZIP"}, " New files of the last 10 days\n"},
      {"40", {"TODAY.ZIP", "WEEK.ZIP", "MONTH.ZIP"}, " New files of the last 40 days\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    ExportRun run = runLists(board, std::string("--list 1,5 --format utf8 --new ") + c.days);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(listedNames(run.out), c.names);
    EXPECT_EQ(run.out.rfind(c.title, 0), 0u);
    EXPECT_EQ(run.out.find("Area 1:"), std::string::npos) << "area 1 has nothing new";
    // Two areas are asked for but one is counted: an area without new entries is left out of the
    // total as well.
    EXPECT_NE(run.out.find(" Total: 1 area, " + std::to_string(c.names.size()) +
                           (c.names.size() == 1 ? " file, " : " files, ")),
              std::string::npos);
  }
  // Finding nothing is not an error: title and total are still written, with status 0.
  ExportRun none = runLists(board, "--list 1 --new 5");
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, " New files of the last 5 days\r\n\r\n Total: 0 areas, 0 files, 0 bytes\r\n");
}

TEST(ListsFilter, OnDiskLeavesOutWhatIsOffline) {
  ListsBoard board;
  ExportRun all = runLists(board, "--list 1 --format utf8");
  EXPECT_NE(all.out.find(" back (offline)\n"), std::string::npos);
  EXPECT_NE(all.out.find(" 3 files, 125,509 bytes\n"), std::string::npos);
  ExportRun onDisk = runLists(board, "--list 1 --format utf8 --on-disk");
  EXPECT_EQ(onDisk.status, 0);
  EXPECT_EQ(listedNames(onDisk.out), (Names{"GAME.ZIP", "ART.ZIP"}));
  EXPECT_EQ(onDisk.out.find("(offline)"), std::string::npos);
  // GONE.ARJ's 5 bytes leave the figures along with its line: 125,509 - 5 = 125,504.
  EXPECT_NE(onDisk.out.find(" 2 files, 125,504 bytes\n"), std::string::npos);
  EXPECT_NE(onDisk.out.find(" Total: 1 area, 2 files, 125,504 bytes\n"), std::string::npos);
}

TEST(ListsStatus, AnUnreadableListingFailsItsAreaOnly) {
  ListsBoard board;
  ExportRun run = runLists(board, "--list all --format utf8");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "rezevori: area 4 Empty: cannot read C:\\FILES\\EMPTY\\dozidod.avo: No such file or directory\n");
  EXPECT_NE(run.out.find(" Area 5: New uploads\n"), std::string::npos);
  EXPECT_EQ(run.out.find("Area 4"), std::string::npos);
  // The seven files of areas 1 to 3 and the three of area 5; the failed area counts neither as an
  // area nor in the files.
  EXPECT_NE(run.out.find(" Total: 4 areas, 10 files, "), std::string::npos);

  // Status 2 answers arguments that cannot be used, status 1 a configuration file that does not
  // open.
  const struct {
    const char* arguments;
    int status;
    const char* err;
  } cases[] = {
      {"--list 6", 2, "rezevori: area 6 does not exist: the board has 5 areas\n"},
      {"--list 1 --format pdf", 2, "rezevori: --format needs text, utf8, json or html, not \"pdf\"\n"},
      {"--list 1 NONE.CFG", 1, "rezevori: Error Opening NONE.CFG!\n"},
      {"--new 3", 2, "rezevori: --new works only with --list\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    ExportRun failed = runLists(board, c.arguments);
    EXPECT_EQ(failed.status, c.status);
    EXPECT_EQ(failed.out, "");
    // Only the first line of the message is compared. Without a newline, find gives npos, npos + 1
    // wraps to 0, and the empty string fails the comparison.
    EXPECT_EQ(failed.err.substr(0, failed.err.find('\n') + 1), c.err);
  }
}

TEST(ListsBoardUntouched, AListWritesNothingOnTheBoard) {
  ListsBoard board;
  // Path, size, modification time and mode of everything below the three directories. The
  // directories are listed too, so even a file made and removed again shows through its
  // directory's time. Sorting makes the two snapshots comparable.
  std::string before = shellOutput("cd " + shq(board.root) + " && find FILES QW CDROM -printf '%p %s %T@ %m\\n' | sort");
  for (const char* arguments : {"--list all", "--list all --format html --sort name", "--duplicates all --by-content"})
    runLists(board, arguments);
  EXPECT_EQ(shellOutput("cd " + shq(board.root) + " && find FILES QW CDROM -printf '%p %s %T@ %m\\n' | sort"), before);
}

TEST(ListsTerminal, TheTextFormatOnATerminalShowsGlyphsNotControls) {
  ListsBoard board;
  // No format is given, so this is the same text format that keeps raw bytes when its output is
  // captured; here it writes to a terminal.
  TmuxSession tmux(shq(rezevoriBinary()) + " --list 1", board.root, {"REZEVORI_DRIVES=C=" + board.root});
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(tmux.exitStatus(), 0);
  std::string screen = tmux.screen();
  EXPECT_NE(screen.find("ART.ZIP         2,048  12-31-99  \u2554\u2550\u2550\u2557 Art \u2190[1mbold\u2190[0m"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("\u2550\u2550\u2550\u2550"), std::string::npos);
  EXPECT_NE(screen.find(" Total: 1 area, 3 files, 125,509 bytes"), std::string::npos) << screen;
}

TEST(ListsTotals, SizesBeyondTheColumnAddUpExactly) {
  ListsBoard board;
  auto entries = [](int count, const char* size) {
    std::string text;
    for (int i = 0; i < count; ++i)
      text += entry(("F" + std::to_string(i) + ".ZIP").c_str(), size, "01-01-95", "big\r\n");
    return text;
  };
  // The sums must pass 64 bits without wrapping: 19 times 999,999,999,999,999,999 is already above
  // 18,446,744,073,709,551,615, the largest 64-bit value, and the second case lands one past it.
  // Sizes also count when written without commas. In the last case a single size is one too large
  // for 64 bits, so that line is no entry and only one file is counted.
  const struct {
    std::string listing;
    const char* figures;  // the area's and the total's
  } cases[] = {
      {entries(19, "999,999,999,999,999,999"), "19 files, 18,999,999,999,999,999,981 bytes"},
      {entries(1, "18,446,744,073,709,551,615") + entries(1, "1"), "2 files, 18,446,744,073,709,551,616 bytes"},
      {entries(3, "18446744073709551615"), "3 files, 55,340,232,221,128,654,845 bytes"},
      {entries(1, "123,456,789") + entries(1, "18,446,744,073,709,551,616"), "1 file, 123,456,789 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.figures);
    writeFile(board.root + "/FILES/NEW/dozidod.avo", c.listing);
    ExportRun run = runLists(board, "--list 5 --format utf8");
    EXPECT_EQ(run.status, 0);
    // The newline and space tie the figures to the start of a line. Without them the total's line
    // alone would satisfy this check and the area's own figures would go untested.
    EXPECT_NE(run.out.find(std::string("\n ") + c.figures + "\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(std::string("\n Total: 1 area, ") + c.figures + "\n"), std::string::npos) << run.out;
    ExportRun page = runLists(board, "--list 5 --format html");
    EXPECT_NE(page.out.find(std::string("Total: 1 area, ") + c.figures), std::string::npos);
  }
  writeFile(board.root + "/FILES/NEW/dozidod.avo", entries(1, "18,446,744,073,709,551,615"));
  // The largest 64-bit size must come out digit for digit, as a number without commas or quotes; a
  // detour through a double would round it.
  EXPECT_NE(runLists(board, "--list 5 --format json").out.find("\"size\":18446744073709551615,"), std::string::npos);
}
