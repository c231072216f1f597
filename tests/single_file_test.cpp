/*
 * Runs the binary on a scratch board whose Games area lists three files, then compares the listing
 * byte for byte or searches it for the entries that matter. Commands that should change the
 * listing mostly go through dryThenReal, which ties three things together: the dry run leaves the
 * file alone, its diff describes the change, and the real run makes that same change. The other
 * checks read the exit status, where 0 means done, 1 that something named could not be done and 2
 * that the command line was refused, and the messages that name each file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "filelist/file_facts.h"
#include "platform/run_lock.h"
#include "tests/single_board.h"

// The commands that change entries by name, run as the real binary: the
// listing's bytes after each, the dry run's diff against them, and the files
// each one names.

namespace fs = std::filesystem;

namespace {
// The fixed part is 33 characters wide (12 + 9 + 2 + 8 + 2), and the description follows it. The
// size is passed as text, so a test can tell an old entry's "10" from a rewritten one's "0,014".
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
  // The sizes match the files' real lengths but lack the "0," form the program writes, so an entry
  // it has left alone can be recognised. TETRIS.ZIP has two description lines of its own, then a
  // continuation line starting with \x02 that carries the board's information.
  writeFile(board.games("dozidod.avo"), GamesHead + line("DOOM.ZIP", "10", "03-15-94", "Doom shareware") +
                                             line("TETRIS.ZIP", "6", "03-15-94", "Blocks\x02" "falling") +
                                             "\x02Uploaded By: Joe\x02 3 times downloaded\r\n" +
                                             line("PACMAN.ZIP", "7", "03-15-94", "Dots"));
}

// The command run with --dry-run, then without: the dry run wrote nothing,
// and its diff turns the old listing into the one the real run wrote.
SingleRunOutput dryThenReal(SingleBoard& board, const std::string& listing, const std::string& arguments) {
  // Has to be read before either run: it is both the proof that the dry run wrote nothing and the
  // text the diff is applied to.
  std::string before = readFile(listing);
  // The diff is asked for in UTF-8 because patchedListing applies it to a UTF-8 rendering of the
  // listing, not to the raw code page 437 bytes.
  SingleRunOutput dry = runSingle(board, arguments + " --dry-run --charset utf8");
  EXPECT_EQ(readFile(listing), before) << "a dry run writes nothing";
  SingleRunOutput real = runSingle(board, arguments);
  // A dry run has to foretell the exit status too, so a script can rely on it before the real run.
  EXPECT_EQ(dry.status, real.status) << dry.out << real.out;
  std::string diff = diffOf(dry.out);
  // An unchanged listing needs its own branch: there the diff must be empty, and there is nothing
  // to hand to patch.
  if (readFile(listing) != before) {
    EXPECT_EQ(patchedListing(board, before, diff), shownListing(readFile(listing))) << diff;
  } else {
    EXPECT_EQ(diff, "") << "nothing changed, nothing to show";
  }
  // The caller gets the real run's output, as messages such as "deleted" are expected from that
  // run and not from the rehearsal.
  return real;
}
}  // namespace

TEST(SingleFileRemove, DropsTheNamedEntriesAndDeletesTheirFilesAfterTheCommit) {
  SingleBoard board;
  gamesArea(board);
  // The names come in another order than the listing's and one is in lower case, so matching must
  // depend on neither. The dry run inside the helper gets --delete-file as well; had it deleted
  // the files, the real run's "deleted" messages checked below would be missing.
  SingleRunOutput run = dryThenReal(board, board.games("dozidod.avo"), "--remove 1 tetris.zip DOOM.ZIP --delete-file");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // The heading above the entries stays, and TETRIS.ZIP takes its continuation line with it. A
  // leftover line starting with \x02 would otherwise attach itself to whatever entry stands before
  // it.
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
  // Three is the count of the replaced listing; the one now in place has a single entry.
  EXPECT_NE(history.out.find(" 3 entries "), std::string::npos) << history.out;
}

TEST(SingleFileRemove, ANameNotListedIsNamedAndTheRestIsDone) {
  SingleBoard board;
  gamesArea(board);
  SingleRunOutput run = runSingle(board, "--remove 1 NOPE.ZIP PACMAN.ZIP");
  // One unknown name is enough for status 1, although PACMAN.ZIP was removed in the same run.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("area 1 Games: NOPE.ZIP: not listed\n"), std::string::npos) << run.out;
  EXPECT_EQ(readFile(board.games("dozidod.avo")).find("PACMAN"), std::string::npos);
  EXPECT_TRUE(fileExists(board.games("PACMAN.ZIP"))) << "no --delete-file";
}

TEST(SingleFileCommands, UsageErrorsEndWithStatusTwo) {
  SingleBoard board;
  gamesArea(board);
  // In turn: no file name, an area that is no number, two files for one description, a move
  // without its target area, an area the board lacks, two sources of text at once, an unknown list
  // format, options that belong to other commands, and a move to a missing area.
  for (const char* args : {"--remove 1", "--remove x A.ZIP", "--describe 1 A.ZIP B.ZIP", "--move A.ZIP 1",
                           "--remove 9 A.ZIP", "--describe 1 A.ZIP --text a --text-file b", "--import 1 L --from dos",
                           "--remove 1 A.ZIP --replace", "--add 1 A.ZIP --delete-file", "--move A.ZIP 1 7"})
    EXPECT_EQ(runSingle(board, args).status, 2) << args;
  EXPECT_EQ(readFile(board.games("dozidod.avo")).find("QWFILES"), std::string::npos);
}

TEST(SingleFileDescribe, GivenWordsWithFreshFactsAndTheBoardsExtraInformation) {
  SingleBoard board;
  gamesArea(board);
  board.file(board.games("TETRIS.ZIP"), "tetris, longer");  // 14 bytes now
  std::string listing = board.games("dozidod.avo");
  // The text holds a line break, a bell character and two ANSI colour sequences. The break becomes
  // \x02, the bell a blank, hence the two blanks in "Bell  and bold", and the sequences vanish
  // whole, without leaving "[1m" behind.
  SingleRunOutput run = dryThenReal(board, listing, "--describe 1 tetris.zip --text " + shq("Falling blocks\nBell\a and \x1b[1mbold\x1b[0m"));
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // The entry keeps its place between its neighbours, which keep their old size form. The new
  // words replace both old lines, while the board's two lines are moved up behind them onto the
  // entry's own line.
  EXPECT_EQ(readFile(listing), GamesHead + line("DOOM.ZIP", "10", "03-15-94", "Doom shareware") +
                                   line("TETRIS.ZIP", "0,014", "03-15-94",
                                        "Falling blocks\x02" "Bell  and bold\x02Uploaded By: Joe\x02 3 times downloaded") +
                                   line("PACMAN.ZIP", "7", "03-15-94", "Dots"));
  EXPECT_NE(run.out.find("area 1 Games: TETRIS.ZIP: described\n"), std::string::npos) << run.out;
}

TEST(SingleFileDescribe, AFileOnDiskButNotListedIsAddedFromAFileOrStandardInput) {
  SingleBoard board;
  gamesArea(board);
  board.file(board.games("NEW.ZIP"), "new");
  board.file(board.games("LATER.ZIP"), "later");
  writeFile(board.root + "/words.txt", "From a file\r\nsecond line\r\n");
  std::string listing = board.games("dozidod.avo");
  std::string before = readFile(listing);
  SingleRunOutput run = dryThenReal(board, listing, "--describe 1 NEW.ZIP --text-file words.txt");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // The new entry goes to the end. LATER.ZIP is on the disk by now as well but stays out, since it
  // was not named.
  EXPECT_EQ(readFile(listing), before + line("NEW.ZIP", "0,003", "03-15-94", "From a file\x02second line"));
  EXPECT_NE(run.out.find("NEW.ZIP: added\n"), std::string::npos) << run.out;
  // The lone "-" takes the words from standard input, which runSingle feeds from a file in the
  // scratch directory.
  run = runSingle(board, "--describe 1 LATER.ZIP -", "Typed in\n");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(readFile(listing), before + line("NEW.ZIP", "0,003", "03-15-94", "From a file\x02second line") +
                                   line("LATER.ZIP", "0,005", "03-15-94", "Typed in"));
  // Neither listed nor on the disk, so there are no facts to make an entry from, and a text on the
  // command line doesn't help.
  run = runSingle(board, "--describe 1 GONE.ZIP --text x");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("GONE.ZIP: not in the download directory\n"), std::string::npos) << run.out;
}

TEST(SingleFileDescribe, LongTextsAreBrokenAtBlanksAndCutAtAHundredLines) {
  SingleBoard board;
  gamesArea(board);
  std::string many;
  // Twenty lines more than an entry may hold, numbered so that the place of the cut can be seen.
  for (int i = 1; i <= 120; ++i) many += "line " + std::to_string(i) + "\n";
  writeFile(board.root + "/many.txt", many);
  SingleRunOutput run = runSingle(board, "--describe 1 PACMAN.ZIP --text-file many.txt");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("PACMAN.ZIP: described (cut to 100 lines)\n"), std::string::npos) << run.out;
  std::string listing = readFile(board.games("dozidod.avo"));
  EXPECT_NE(listing.find("\x02line 100\r\n"), std::string::npos);
  EXPECT_EQ(listing.find("line 101"), std::string::npos);
  std::string words = "A description that runs on much longer than the forty-four columns of the editor";
  // The first 43 characters end with "than"; adding " the" would make 47 and pass the 44 columns.
  // The break therefore falls there, and \x02 takes the place of the blank.
  run = runSingle(board, "--describe 1 DOOM.ZIP --text " + shq(words));
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(readFile(board.games("dozidod.avo"))
                .find("  A description that runs on much longer than\x02the forty-four columns of the editor\r\n"),
            std::string::npos)
      << readFile(board.games("dozidod.avo"));
}

TEST(SingleFileDescribe, WithoutATextTheArchivesOwnWords) {
  if (shellOutput("command -v zip").empty()) GTEST_SKIP() << "zip is not installed";
  SingleBoard board;
  gamesArea(board);
  writeFile(board.root + "/FILE_ID.DIZ", "Doom II\r\nfrom the DIZ\r\n");
  // The loose FILE_ID.DIZ is removed once packed, because the command runs in this same directory
  // and the words should come from the archive. -X leaves extra file attributes out of the zip.
  shellOutput("cd " + shq(board.root) + " && zip -q -X arch.zip FILE_ID.DIZ && rm FILE_ID.DIZ");
  std::string zip = readFile(board.root + "/arch.zip");
  board.file(board.games("DOOM.ZIP"), zip);
  // The archive's length depends on the installed zip, so the expected size is worked out from the
  // bytes instead of being written down.
  std::string size = formatSize(std::to_string(zip.size()).c_str());
  std::string listing = board.games("dozidod.avo");
  SingleRunOutput run = dryThenReal(board, listing, "--describe 1 DOOM.ZIP");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(readFile(listing).find(line("DOOM.ZIP", size.c_str(), "03-15-94", "Doom II\x02" "from the DIZ")),
            std::string::npos)
      << readFile(listing);
  // No archive, no words: the entry stays as it was, and the run says so.
  std::string before = readFile(listing);
  // PACMAN.ZIP holds the seven bytes "pacman!" and is no archive at all.
  run = runSingle(board, "--describe 1 PACMAN.ZIP");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("PACMAN.ZIP: no description in its archive"), std::string::npos) << run.out;
  EXPECT_EQ(readFile(listing), before);
  // A description file of a lone "." holds no words to take.
  writeFile(board.root + "/FILE_ID.DIZ", ".\r\n");
  // A second archive name is needed: zip would add to arch.zip if it were used again.
  shellOutput("cd " + shq(board.root) + " && zip -q -X dot.zip FILE_ID.DIZ && rm FILE_ID.DIZ");
  board.file(board.games("TETRIS.ZIP"), readFile(board.root + "/dot.zip"));
  before = readFile(listing);
  run = runSingle(board, "--describe 1 TETRIS.ZIP");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("TETRIS.ZIP: no description in its archive (description holds no text), entry kept"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(readFile(listing), before);
}

TEST(SingleFileAdd, TheNamedFilesWithTheTextGivenListedOnesKept) {
  SingleBoard board;
  gamesArea(board);
  board.file(board.games("ONE.ZIP"), "1");
  board.file(board.games("two.zip"), "22");
  board.file(board.games("THREE.ZIP"), "333");
  std::string listing = board.games("dozidod.avo");
  std::string before = readFile(listing);
  // Two new files out of order, one of them in lower case, and one that is already listed.
  SingleRunOutput run = dryThenReal(board, listing, "--add 1 two.zip ONE.ZIP DOOM.ZIP --text " + shq("Added by hand"));
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // New entries are appended in the order of their names, not of the command line, and two.zip is
  // listed in upper case. THREE.ZIP lies in the directory too but was not named, so it is absent.
  // DOOM.ZIP keeps "Doom shareware" and doesn't spoil the status.
  EXPECT_EQ(readFile(listing), before + line("ONE.ZIP", "0,001", "03-15-94", "Added by hand") +
                                   line("TWO.ZIP", "0,002", "03-15-94", "Added by hand"));
  EXPECT_NE(run.out.find("DOOM.ZIP: already listed, entry kept\n"), std::string::npos) << run.out;
  // Without a text, the file's own description, or the words of an empty one.
  run = runSingle(board, "--add 1 THREE.ZIP NOPE.ZIP");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("NOPE.ZIP: not in the download directory\n"), std::string::npos) << run.out;
  // THREE.ZIP is added although NOPE.ZIP failed in the same run. Its three bytes hold no archive,
  // so the stock phrase stands in for a description.
  EXPECT_NE(readFile(listing).find(line("THREE.ZIP", "0,003", "03-15-94", "No Description Provided!")), std::string::npos);
}

TEST(SingleFileDescribe, UtfEightWordsAreTakenBackToCodePage437) {
  SingleBoard board;
  gamesArea(board);
  // An accented e and three box-drawing characters, eleven bytes in UTF-8, which code page 437
  // holds in one byte each: 82, C9, CD and BB.
  SingleRunOutput run = runSingle(board, "--describe 1 DOOM.ZIP --text " + shq("Caf\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"));
  EXPECT_EQ(run.status, 0) << run.out;
  // Twelve characters are just the name column, so this finds the entry whatever its size field
  // says; the words are checked next.
  EXPECT_NE(readFile(board.games("dozidod.avo")).find(line("DOOM.ZIP", "10", "03-15-94", "Caf\x82 \xC9\xCD\xBB").substr(0, 12)),
            std::string::npos);
  EXPECT_NE(readFile(board.games("dozidod.avo")).find("  Caf\x82 \xC9\xCD\xBB\r\n"), std::string::npos)
      << readFile(board.games("dozidod.avo"));
}

TEST(SingleFileCommands, AnAreaAnotherRunHoldsIsSkippedAndSaidSo) {
  SingleBoard board;
  gamesArea(board);
  std::string listing = board.games("dozidod.avo");
  std::string before = readFile(listing);
  // The test process itself takes the lock, on the listing's path with links resolved, and plays
  // the part of the other run.
  LockAttempt held = takeListingLock(fs::canonical(listing).string(), LockWait{});
  ASSERT_EQ(held.end, LockEnd::Taken) << held.error;
  SingleRunOutput run = runSingle(board, "--remove 1 DOOM.ZIP --delete-file");
  // Released once the command has ended, so the lock was held for the whole of its run.
  releaseListingLock(held.fd);
  EXPECT_EQ(run.status, 1);
  // The pid to be named is that of the lock's holder, this test, and not that of the command that
  // was turned away.
  std::string said = "area 1 Games: skipped: being processed by the run with pid " + std::to_string(getpid());
  EXPECT_NE(run.out.find(said), std::string::npos) << run.out;
  EXPECT_EQ(readFile(listing), before);
  EXPECT_TRUE(fileExists(board.games("DOOM.ZIP"))) << "no file goes without its listing's commit";
}
