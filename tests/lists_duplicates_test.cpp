// Files listed more than once, by name and by content, and the statuses a
// script reads from it (0 none, 1 some, 2 trouble, as diff has them).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "tests/lists_board.h"

TEST(ListsDuplicates, NamesListedTwiceAcrossAreasAndWithinOne) {
  ListsBoard board;
  ExportRun across = runLists(board, "--duplicates 1-3");
  EXPECT_EQ(across.status, 1);
  EXPECT_EQ(across.err, "");
  EXPECT_EQ(across.out,
            "GAME.ZIP\n"
            "  area 1 Games, C:\\FILES\\GAMES\\dozidod.avo line 5\n"
            "  area 2 Utilit\u00e4ten & Tools, C:\\FILES\\UTILS\\dozidod.avo line 2\n");

  // The two spellings of TWICE.ZIP differ in date, which plays no part: the name alone decides.
  writeFile(board.root + "/FILES/NEW/dozidod.avo", entry("TWICE.ZIP", "0,100", "01-01-95", "first\r\n") +
                                                       entry("OTHER.ZIP", "0,100", "01-01-95", "other\r\n") +
                                                       entry("twice.zip", "0,100", "01-01-96", "again\r\n") +
                                                       entry("ONCE.ZIP", "0,100", "01-01-96", "again\r\n"));
  ExportRun within = runLists(board, "--duplicates 5");
  EXPECT_EQ(within.status, 1);
  EXPECT_EQ(within.out,
            "TWICE.ZIP\n"
            "  area 5 New uploads, C:\\FILES\\NEW\\dozidod.avo line 1\n"
            "  area 5 New uploads, C:\\FILES\\NEW\\dozidod.avo line 3\n");

  ExportRun both = runLists(board, "--duplicates 1,2,5");
  EXPECT_EQ(both.status, 1);
  // The + 1 steps over the newline in front, so the first mention must be a heading on its own
  // line. If the name were missing, npos would be compared with 0 and the check would fail.
  EXPECT_EQ(both.out.find("TWICE.ZIP"), both.out.find("\nTWICE.ZIP\n") + 1) << "blocks apart by a blank line";
}

// Each case comes close in its own way. Area 1 lists GONE.ARJ, which is not on the disk, and by
// content that is neither a duplicate nor trouble; area 2 holds two files of 19 bytes that differ;
// area 5 has entries but no files at all.
TEST(ListsDuplicates, NoneFoundIsStatusZeroAndSaysNothing) {
  ListsBoard board;
  for (const char* arguments : {"--duplicates 1", "--duplicates 2,3", "--duplicates 1 --by-content",
                                "--duplicates 2 --by-content", "--duplicates 5 --by-content"}) {
    SCOPED_TRACE(arguments);
    ExportRun run = runLists(board, arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
  }
}

TEST(ListsDuplicates, ContentsAgreeInSizeAndCrcUnderDifferentNames) {
  ListsBoard board;
  // GAME.ZIP and COPY.ZIP hold the same bytes; game.zip is as long but
  // differs, so it is read and left out.
  ExportRun run = runLists(board, "--duplicates 1-3 --by-content");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  // The size is the one on the disk: the listings claim 123,456 and 1,234,567 bytes, but both
  // files hold 19.
  EXPECT_EQ(run.out,
            "19 bytes, CRC-32 710264BA\n"
            "  C:\\FILES\\GAMES\\GAME.ZIP: area 1 Games, C:\\FILES\\GAMES\\dozidod.avo line 5\n"
            "  C:\\FILES\\UTILS\\COPY.ZIP: area 2 Utilit\u00e4ten & Tools, C:\\FILES\\UTILS\\dozidod.avo line 3\n");

  // The check value of CRC-32; one file named twice is no duplicate, and
  // empty files are all alike and never reported.
  for (const char* name : {"A.TXT", "B.TXT", "SAME.TXT"}) writeFile(board.root + "/FILES/NEW/" + name, "123456789");
  for (const char* name : {"E1.TXT", "E2.TXT"}) writeFile(board.root + "/FILES/NEW/" + name, "");
  writeFile(board.root + "/FILES/NEW/dozidod.avo",
            entry("A.TXT", "0,009", "01-01-95", "a\r\n") + entry("B.TXT", "0,009", "01-01-95", "b\r\n") +
                entry("E1.TXT", "0,000", "01-01-95", "empty\r\n") + entry("E2.TXT", "0,000", "01-01-95", "empty\r\n") +
                entry("SAME.TXT", "0,009", "01-01-95", "once\r\n") + entry("SAME.TXT", "0,009", "01-01-95", "twice\r\n"));
  ExportRun check = runLists(board, "--duplicates 5 --by-content");
  EXPECT_EQ(check.status, 1);
  // Both entries of SAME.TXT are shown, because its content matches A.TXT and B.TXT, which are
  // other files.
  EXPECT_EQ(check.out,
            "9 bytes, CRC-32 CBF43926\n"
            "  C:\\FILES\\NEW\\A.TXT: area 5 New uploads, C:\\FILES\\NEW\\dozidod.avo line 1\n"
            "  C:\\FILES\\NEW\\B.TXT: area 5 New uploads, C:\\FILES\\NEW\\dozidod.avo line 2\n"
            "  C:\\FILES\\NEW\\SAME.TXT: area 5 New uploads, C:\\FILES\\NEW\\dozidod.avo line 5\n"
            "  C:\\FILES\\NEW\\SAME.TXT: area 5 New uploads, C:\\FILES\\NEW\\dozidod.avo line 6\n");
}

// Trouble outweighs a find: "--duplicates all" does report GAME.ZIP, yet ends with 2 because the
// listing of area 4 cannot be read. A wrong command line and a missing configuration give the same
// status.
TEST(ListsDuplicates, TroubleIsStatusTwo) {
  ListsBoard board;
  const struct {
    const char* arguments;
    int status;
    const char* err;  // its first line
  } cases[] = {
      {"--duplicates all", 2, "rezevori: area 4 Empty: cannot read C:\\FILES\\EMPTY\\dozidod.avo: No such file or directory\n"},
      {"--duplicates 4 --by-content", 2, "rezevori: area 4 Empty: cannot read C:\\FILES\\EMPTY\\dozidod.avo: No such file or directory\n"},
      {"--duplicates 9", 2, "rezevori: area 9 does not exist: the board has 5 areas\n"},
      {"--duplicates 1 NONE.CFG", 2, "rezevori: Error Opening NONE.CFG!\n"},
      {"--duplicates", 2, "rezevori: --duplicates needs AREAS (3, 1-5,9 or all)\n"},
      {"--duplicates 1 --sort name", 2, "rezevori: --sort works only with --list\n"},
      {"--list 1 --by-content", 2, "rezevori: --by-content works only with --duplicates\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    ExportRun run = runLists(board, c.arguments);
    EXPECT_EQ(run.status, c.status);
    // Takes the first line with its newline, so further lines do not matter. Without any newline
    // npos + 1 wraps to 0, and the empty string fails the comparison.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), c.err);
  }
  // What could be read is still reported.
  EXPECT_NE(runLists(board, "--duplicates all").out.find("GAME.ZIP\n"), std::string::npos);
}

// Both files hold the same 19 bytes, so following "..\" out of the area would give a block and
// status 1. The list shows the same refusal: the entry is marked offline although the file exists
// one directory up.
TEST(ListsDuplicates, ANameThatLeadsOutOfItsDirectoryIsNeverRead) {
  ListsBoard board;
  writeFile(board.root + "/FILES/SECRET.TX", "not the area's file");
  writeFile(board.root + "/FILES/NEW/COPY.TX", "not the area's file");
  writeFile(board.root + "/FILES/NEW/dozidod.avo", entry("..\\SECRET.TX", "0,019", "01-01-95", "outside\r\n") +
                                                       entry("COPY.TX", "0,019", "01-01-95", "inside\r\n"));
  ExportRun content = runLists(board, "--duplicates 5 --by-content");
  EXPECT_EQ(content.status, 0);
  EXPECT_EQ(content.out, "");
  ExportRun list = runLists(board, "--list 5 --format utf8");
  EXPECT_NE(list.out.find("..\\SECRET.TX    0,019  01-01-95  outside (offline)\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("COPY.TX         0,019  01-01-95  inside\n"), std::string::npos) << list.out;
}

TEST(ListsDuplicates, ABoardOfManyEntriesIsSortedAsideAndGivesTheSameBlocks) {
  ListsBoard board;
  // More entries than are held in memory at once: 98,000 entries naming
  // seven files, each 14,000 times. A.BIN and B.BIN hold the same bytes, C.BIN
  // is as long with others; D.BIN is a hard link of A.BIN, so one file with
  // it; E.BIN stands alone; F.BIN is empty; G.BIN is named in another case.
  const std::string dir = board.root + "/FILES/NEW/";
  writeFile(dir + "A.BIN", "0123456789");
  writeFile(dir + "B.BIN", "0123456789");
  writeFile(dir + "C.BIN", "abcdefghij");
  writeFile(dir + "E.BIN", "alone");
  writeFile(dir + "F.BIN", "");
  writeFile(dir + "g.bin", "abcdefghij");
  ASSERT_EQ(link((dir + "A.BIN").c_str(), (dir + "D.BIN").c_str()), 0);
  std::string listing;
  const char* names[] = {"A.BIN", "B.BIN", "C.BIN", "D.BIN", "E.BIN", "F.BIN", "G.BIN"};
  for (int i = 0; i < 98000; ++i) listing += entry(names[i % 7], "0,010", "01-01-95", "many\r\n");
  writeFile(dir + "dozidod.avo", listing);

  ExportRun run = runLists(board, "--duplicates 5 --by-content");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  std::map<std::string, std::string> blockOf;  // file -> the header of its block
  std::map<std::string, int> mentions;
  std::string header, lastWhere;
  unsigned lastLine = 0;
  std::size_t blocks = 0;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    // A heading starts in the first column and its entries are indented by two. The line count
    // starts over, as the order holds only within a block.
    if (line[0] != ' ') {
      header = line, ++blocks, lastLine = 0;
      continue;
    }
    // In "  C:\FILES\NEW\A.BIN: area 5" the drive's colon is at index 3, so the search from 4
    // finds the one after the file name.
    std::string file = line.substr(2, line.find(':', 4) - 2);
    // The listing line number is whatever follows the last space.
    unsigned at = static_cast<unsigned>(std::stoul(line.substr(line.rfind(' ') + 1)));
    EXPECT_LT(lastLine, at) << "entries of a block in listing order";
    lastLine = at;
    blockOf[file] = header;
    ++mentions[file];
  }
  // One block for A.BIN, B.BIN and D.BIN, and one for C.BIN and G.BIN.
  EXPECT_EQ(blocks, 2u);
  const std::string tens = "10 bytes, CRC-32 ";
  EXPECT_EQ(blockOf["C:\\FILES\\NEW\\A.BIN"].substr(0, tens.size()), tens);
  for (const char* same : {"C:\\FILES\\NEW\\B.BIN", "C:\\FILES\\NEW\\D.BIN"})
    EXPECT_EQ(blockOf[same], blockOf["C:\\FILES\\NEW\\A.BIN"]) << same;
  // Two missing files would both give an empty heading and look equal; the counts of mentions
  // below rule that out.
  EXPECT_EQ(blockOf["C:\\FILES\\NEW\\G.BIN"], blockOf["C:\\FILES\\NEW\\C.BIN"]);
  EXPECT_NE(blockOf["C:\\FILES\\NEW\\G.BIN"], blockOf["C:\\FILES\\NEW\\A.BIN"]);
  for (const char* name : {"A.BIN", "B.BIN", "C.BIN", "D.BIN", "G.BIN"})
    EXPECT_EQ(mentions[std::string("C:\\FILES\\NEW\\") + name], 14000) << name;
  // count() looks without inserting, whereas [] would add the missing name.
  EXPECT_EQ(mentions.count("C:\\FILES\\NEW\\E.BIN") + mentions.count("C:\\FILES\\NEW\\F.BIN"), 0u);
}

TEST(ListsDuplicates, AFileUnderTwoNamesOfOneInodeIsOneFile) {
  ListsBoard board;
  const std::string dir = board.root + "/FILES/NEW/";
  writeFile(dir + "ONE.ZIP", "the same bytes");
  ASSERT_EQ(link((dir + "ONE.ZIP").c_str(), (dir + "LINKED.ZIP").c_str()), 0);
  ASSERT_EQ(symlink("ONE.ZIP", (dir + "POINTS.ZIP").c_str()), 0);
  writeFile(dir + "dozidod.avo", entry("ONE.ZIP", "0,014", "01-01-95", "one\r\n") +
                                     entry("LINKED.ZIP", "0,014", "01-01-95", "a link\r\n") +
                                     entry("POINTS.ZIP", "0,014", "01-01-95", "a symbolic link\r\n"));
  // Three names, but a hard link and a symbolic link lead to the same inode, so there is nothing
  // to report.
  ExportRun alone = runLists(board, "--duplicates 5 --by-content");
  EXPECT_EQ(alone.status, 0);
  EXPECT_EQ(alone.out, "");
  writeFile(dir + "COPY.ZIP", "the same bytes");
  // The earlier entries stay, so the new file is compared with all three names.
  writeFile(dir + "dozidod.avo", readFile(dir + "dozidod.avo") + entry("COPY.ZIP", "0,014", "01-01-95", "copy\r\n"));
  ExportRun copied = runLists(board, "--duplicates 5 --by-content");
  EXPECT_EQ(copied.status, 1);
  // The opening text is 17 characters long, and the eight digits after it are taken from the
  // output itself. This checks the form of the heading, not the value of the checksum.
  EXPECT_EQ(copied.out.substr(0, copied.out.find('\n')), "14 bytes, CRC-32 " + copied.out.substr(17, 8));
  // A heading and four entries: once a real copy exists, the linked names are listed in the block
  // as well.
  EXPECT_EQ(std::count(copied.out.begin(), copied.out.end(), '\n'), 5) << copied.out;
}
