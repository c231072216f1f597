#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/single_board.h"

// The commands that change entries by name, run as the real binary: the
// listing's bytes after each, the dry run's diff against them, and the files
// each one names.

namespace fs = std::filesystem;

namespace {
std::string line(const char* name, const char* size, const char* date, const std::string& text) {
  char fixed[64];
  std::snprintf(fixed, sizeof fixed, "%-12s%9s  %s  ", name, size, date);
  return fixed + text + "\r\n";
}

const std::string GamesHead = " Games of the board\r\n\r\n";

// Games lists three files, one of them with the board's extra information.
void gamesArea(SingleBoard& board) {
  board.file(board.games("DOOM.ZIP"), "doom bytes");
  board.file(board.games("TETRIS.ZIP"), "tetris");
  board.file(board.games("PACMAN.ZIP"), "pacman!");
  writeFile(board.games("dozidod.avo"), GamesHead + line("DOOM.ZIP", "10", "03-15-94", "Doom shareware") +
                                             line("TETRIS.ZIP", "6", "03-15-94", "Blocks\x02" "falling") +
                                             "\x02Uploaded By: Joe\x02 3 times downloaded\r\n" +
                                             line("PACMAN.ZIP", "7", "03-15-94", "Dots"));
}

// The command run with --dry-run, then without: the dry run wrote nothing,
// and its diff turns the old listing into the one the real run wrote.
SingleRunOutput dryThenReal(SingleBoard& board, const std::string& listing, const std::string& arguments) {
  std::string before = readFile(listing);
  SingleRunOutput dry = runSingle(board, arguments + " --dry-run --charset utf8");
  EXPECT_EQ(readFile(listing), before) << "a dry run writes nothing";
  SingleRunOutput real = runSingle(board, arguments);
  EXPECT_EQ(dry.status, real.status) << dry.out << real.out;
  std::string diff = diffOf(dry.out);
  if (readFile(listing) != before) {
    EXPECT_EQ(patchedListing(board, before, diff), shownListing(readFile(listing))) << diff;
  } else {
    EXPECT_EQ(diff, "") << "nothing changed, nothing to show";
  }
  return real;
}
}  // namespace

TEST(SingleFileRemove, DropsTheNamedEntriesAndDeletesTheirFilesAfterTheCommit) {
  SingleBoard board;
  gamesArea(board);
  SingleRunOutput run = dryThenReal(board, board.games("dozidod.avo"), "--remove 1 tetris.zip DOOM.ZIP --delete-file");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(readFile(board.games("dozidod.avo")), GamesHead + line("PACMAN.ZIP", "7", "03-15-94", "Dots"));
  EXPECT_FALSE(fileExists(board.games("DOOM.ZIP")));
  EXPECT_FALSE(fileExists(board.games("TETRIS.ZIP")));
  EXPECT_TRUE(fileExists(board.games("PACMAN.ZIP")));
  for (const char* said : {"area 1 Games: TETRIS.ZIP: removed\n", "area 1 Games: DOOM.ZIP: removed\n",
                           "C:\\FILES\\GAMES\\dozidod.avo written", "C:\\FILES\\GAMES\\DOOM.ZIP deleted\n",
                           "C:\\FILES\\GAMES\\TETRIS.ZIP deleted\n"})
    EXPECT_NE(run.out.find(said), std::string::npos) << said << "\n" << run.out;
  // The listing it replaced is a generation of the area's history.
  SingleRunOutput history = runSingle(board, "--history 1");
  EXPECT_NE(history.out.find(" 3 entries "), std::string::npos) << history.out;
}

TEST(SingleFileRemove, ANameNotListedIsNamedAndTheRestIsDone) {
  SingleBoard board;
  gamesArea(board);
  SingleRunOutput run = runSingle(board, "--remove 1 NOPE.ZIP PACMAN.ZIP");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("area 1 Games: NOPE.ZIP: not listed\n"), std::string::npos) << run.out;
  EXPECT_EQ(readFile(board.games("dozidod.avo")).find("PACMAN"), std::string::npos);
  EXPECT_TRUE(fileExists(board.games("PACMAN.ZIP"))) << "no --delete-file";
}

TEST(SingleFileCommands, UsageErrorsEndWithStatusTwo) {
  SingleBoard board;
  gamesArea(board);
  for (const char* args : {"--remove 1", "--remove x A.ZIP", "--describe 1 A.ZIP B.ZIP", "--move A.ZIP 1",
                           "--remove 9 A.ZIP", "--describe 1 A.ZIP --text a --text-file b", "--import 1 L --from dos",
                           "--remove 1 A.ZIP --replace", "--add 1 A.ZIP --delete-file", "--move A.ZIP 1 7"})
    EXPECT_EQ(runSingle(board, args).status, 2) << args;
  EXPECT_EQ(readFile(board.games("dozidod.avo")).find("QWFILES"), std::string::npos);
}
