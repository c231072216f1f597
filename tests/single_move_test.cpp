/*
 * Runs the --move command on a scratch board and checks both listings and the file itself
 * afterwards. Most cases go through runSingle and judge its status and output, while the
 * interrupted ones call moveFile in this process, where the request can name a step to stop after.
 * Each test builds its board with twoAreas, and expectMoved states the finished result, so a plain
 * move, a resumed one and one held up by a lock are measured against the same end state.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/program.h"
#include "areas/area_file.h"
#include "config/config.h"
#include "platform/run_lock.h"
#include "single/move_file.h"
#include "tests/single_board.h"

// --move: the file and its entry go to the other area in an order that a
// kill at any step leaves the file listed in one area at least; a rerun
// finishes the move.

namespace fs = std::filesystem;

namespace {
// The columns are fixed: name padded to 12, size right-aligned in 9, the date between pairs of
// blanks, 33 characters before the text. The text is appended outside the buffer, so its length is
// not bound by the 64 bytes.
std::string line(const char* name, const char* size, const std::string& text) {
  char fixed[64];
  std::snprintf(fixed, sizeof fixed, "%-12s%9s  %s  ", name, size, "03-15-94");
  return fixed + text + "\r\n";
}

// Two lines make up this entry, and both must travel together. The first literal is split after
// \x02 because the "fa" of "falling" would otherwise be read as more hex digits.
const std::string TetrisEntry = line("TETRIS.ZIP", "0,006", "Blocks\x02" "falling") +
                                "\x02Uploaded By: Joe\x02 3 times downloaded\r\n";

// Sizes in the listings match the contents written, as "tetris" has 6 bytes and is listed as
// 0,006. Each area also has an entry that is not moved, so a rewrite that disturbs a neighbour
// shows up.
void twoAreas(SingleBoard& board) {
  board.file(board.games("TETRIS.ZIP"), "tetris");
  board.file(board.games("DOOM.ZIP"), "doom");
  writeFile(board.games("dozidod.avo"), line("DOOM.ZIP", "0,004", "Doom") + TetrisEntry);
  board.file(board.utils("ZIPPER.ZIP"), "zip");
  writeFile(board.utils("dozidod.avo"), line("ZIPPER.ZIP", "0,003", "A zipper"));
}

// The move of TETRIS.ZIP from area 1 to 2 as it ends: both listings, the file.
void expectMoved(const SingleBoard& board) {
  // Whole listings are compared, which also fixes the place: the entry goes to the end of the
  // target, with its second line.
  EXPECT_EQ(readFile(board.games("dozidod.avo")), line("DOOM.ZIP", "0,004", "Doom"));
  EXPECT_EQ(readFile(board.utils("dozidod.avo")), line("ZIPPER.ZIP", "0,003", "A zipper") + TetrisEntry);
  EXPECT_FALSE(fileExists(board.games("TETRIS.ZIP")));
  EXPECT_EQ(readFile(board.utils("TETRIS.ZIP")), "tetris");
  struct stat st {};
  ASSERT_EQ(stat(board.utils("TETRIS.ZIP").c_str(), &st), 0);
  // The source file is gone by now, so DOOM.ZIP, created by the same helper, supplies the date to
  // compare with.
  struct stat before {};
  stat(board.games("DOOM.ZIP").c_str(), &before);
  EXPECT_EQ(st.st_mtime, before.st_mtime) << "the file keeps its date";
  for (auto& e : fs::directory_iterator(board.utils()))
    EXPECT_NE(e.path().filename().string().rfind(".rezevori-move", 0), 0u) << "no temporary left: " << e.path();
}

// In this process, as the command runs it, ended after `stop`.
int moveHere(const SingleBoard& board, MoveStep stop) {
  // Returns -1 when the set-up fails, which no test expects, so it can't pass for moveFile's own 0
  // or 1. The start-up work is done by hand here: drive C is mapped to the board before the area
  // database is opened, and the areas are counted once it is open.
  freshProgram();
  setenv("REZEVORI_DRIVES", ("C=" + board.root).c_str(), 1);
  if (!loadConfiguration((board.root + "/REZEVORI.CFG").c_str()) || !openAreaFile(programConfig.AreaFilePath)) return -1;
  areas.AreaCount = countAreas();
  MoveRequest request;
  request.name = "tetris.zip";
  request.fromArea = 1;
  request.toArea = 2;
  request.base.charset = Charset::Cp437;
  request.stopAfter = stop;
  std::FILE* out = std::tmpfile();
  int status = moveFile(request, out);
  std::fclose(out);
  // Leaves no state or drive mapping behind, so that the next call in this process begins like a
  // new run.
  resetProgramState();
  unsetenv("REZEVORI_DRIVES");
  return status;
}

// The blank after the name comes from the padding to 12 columns and keeps a longer name with the
// same beginning from matching.
bool listsTetris(const std::string& listing) { return readFile(listing).find("TETRIS.ZIP ") != std::string::npos; }
}  // namespace

TEST(SingleFileMove, TheFileAndItsEntryWithItsExtraInformation) {
  SingleBoard board;
  twoAreas(board);
  std::string games = readFile(board.games("dozidod.avo")), utils = readFile(board.utils("dozidod.avo"));
  SingleRunOutput dry = runSingle(board, "--move TETRIS.ZIP 1 2 --dry-run --charset utf8");
  EXPECT_EQ(dry.status, 0) << dry.out << dry.err;
  EXPECT_EQ(readFile(board.games("dozidod.avo")), games);
  EXPECT_EQ(readFile(board.utils("dozidod.avo")), utils);
  EXPECT_FALSE(fileExists(board.utils("TETRIS.ZIP")));
  SingleRunOutput run = runSingle(board, "--move tetris.zip 1 2");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  expectMoved(board);
  // The dry run's two diffs, the target's first, give the listings the move wrote.
  std::string targetDiff = diffOf(dry.out);
  // The search resumes behind the first diff, so diffOf finds the second one.
  std::string sourceDiff = diffOf(dry.out.substr(dry.out.find(targetDiff) + targetDiff.size()));
  // The listings saved before the move are patched and compared with those on disk after it; a dry
  // run that promised anything else fails here.
  EXPECT_EQ(patchedListing(board, utils, targetDiff), shownListing(readFile(board.utils("dozidod.avo")))) << dry.out;
  EXPECT_EQ(patchedListing(board, games, sourceDiff), shownListing(readFile(board.games("dozidod.avo")))) << dry.out;
  // The command was given in lower case, yet the messages carry the name as listed. Their order is
  // not checked, just that each one appears.
  for (const char* said : {"area 2 Utilities: C:\\FILES\\GAMES\\TETRIS.ZIP copied to ", "area 2 Utilities: TETRIS.ZIP: added\n",
                           "area 1 Games: TETRIS.ZIP: removed\n", "area 1 Games: C:\\FILES\\GAMES\\TETRIS.ZIP removed\n"})
    EXPECT_NE(run.out.find(said), std::string::npos) << said << "\n" << run.out;
  // Done once, there is nothing left to move.
  EXPECT_EQ(runSingle(board, "--move TETRIS.ZIP 1 2").status, 1);
  expectMoved(board);
}

TEST(SingleFileMove, StoppedAfterEachStepTheRerunFinishesIt) {
  // Every stop gets a new board, so no round profits from what an earlier one finished.
  for (MoveStep stop : {MoveStep::Copied, MoveStep::TargetListed, MoveStep::SourceUnlisted}) {
    SingleBoard board;
    twoAreas(board);
    // What a run killed while copying left: a partial temporary.
    writeFile(board.utils(".rezevori-move-TETRIS.ZIP.tmp"), "tet");
    EXPECT_EQ(moveHere(board, stop), 1) << static_cast<int>(stop);
    bool inGames = listsTetris(board.games("dozidod.avo")), inUtils = listsTetris(board.utils("dozidod.avo"));
    EXPECT_TRUE(inGames || inUtils) << "listed nowhere after step " << static_cast<int>(stop);
    // An area may hold the file without listing it for a while, but an entry without its file
    // would offer callers nothing to download. Hence each listing that names it is checked against
    // the disk.
    if (inGames) {
      EXPECT_TRUE(fileExists(board.games("TETRIS.ZIP")));
    }
    if (inUtils) {
      EXPECT_TRUE(fileExists(board.utils("TETRIS.ZIP")));
    }
    // The rerun has to cope with whatever the stop left. expectMoved then also proves that the
    // partial "tet" was replaced by the full "tetris" and that its temporary is gone.
    EXPECT_EQ(moveHere(board, MoveStep::None), 0) << static_cast<int>(stop);
    expectMoved(board);
  }
}

TEST(SingleFileMove, ANameTheTargetHoldsOrTheSourceLacksIsRefused) {
  SingleBoard board;
  twoAreas(board);
  // Just the file is placed, without an entry, and its bytes differ from the source's: an unlisted
  // stranger is enough to refuse the move.
  board.file(board.utils("TETRIS.ZIP"), "another tetris");
  std::string games = readFile(board.games("dozidod.avo")), utils = readFile(board.utils("dozidod.avo"));
  SingleRunOutput run = runSingle(board, "--move TETRIS.ZIP 1 2");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("area 2 Utilities: already holds a file or an entry named TETRIS.ZIP"), std::string::npos)
      << run.out;
  run = runSingle(board, "--move NOPE.ZIP 1 2");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("area 1 Games: NOPE.ZIP is not listed"), std::string::npos) << run.out;
  EXPECT_EQ(readFile(board.games("dozidod.avo")), games);
  EXPECT_EQ(readFile(board.utils("dozidod.avo")), utils);
  EXPECT_EQ(readFile(board.games("TETRIS.ZIP")), "tetris");
}

TEST(SingleFileMove, FromACdRomAreaTheFileIsCopiedAndTheSourceKept) {
  SingleBoard board;
  twoAreas(board);
  std::filesystem::create_directories(board.root + "/CDROM");
  board.file(board.root + "/CDROM/CDGAME.ZIP", "on the cd");
  // This area's listing lies in the display directory, not beside its files as dozidod.avo does.
  std::string cdListing = board.root + "/QW/DISPLAY/qwfiles.3";
  writeFile(cdListing, line("CDGAME.ZIP", "0,009", "On the CD"));
  SingleRunOutput run = runSingle(board, "--move CDGAME.ZIP 3 2");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("read-only: CDGAME.ZIP was copied, its file and entry are kept"), std::string::npos) << run.out;
  EXPECT_EQ(readFile(cdListing), line("CDGAME.ZIP", "0,009", "On the CD"));
  EXPECT_TRUE(fileExists(board.root + "/CDROM/CDGAME.ZIP"));
  EXPECT_EQ(readFile(board.utils("dozidod.avo")),
            line("ZIPPER.ZIP", "0,003", "A zipper") + line("CDGAME.ZIP", "0,009", "On the CD"));
  // Unlike a repeated ordinary move, which ends with 1 because the source no longer lists the
  // name, this source still does, and the target already has the same file.
  EXPECT_EQ(runSingle(board, "--move CDGAME.ZIP 3 2").status, 0) << "copied before: nothing more to do";
}

TEST(SingleFileMove, ATargetAnotherRunHoldsLeavesTheCopyForTheRerun) {
  SingleBoard board;
  twoAreas(board);
  // The lock is taken under the canonical path, so a symbolic link in the board's path can't give
  // the listing a second name. This process holds it, hence its own pid in the message below.
  LockAttempt held = takeListingLock(fs::canonical(board.utils("dozidod.avo")).string(), LockWait{});
  ASSERT_EQ(held.end, LockEnd::Taken) << held.error;
  SingleRunOutput run = runSingle(board, "--move TETRIS.ZIP 1 2");
  releaseListingLock(held.fd);
  EXPECT_EQ(run.status, 1);
  std::string said = "area 2 Utilities: skipped: being processed by the run with pid " + std::to_string(getpid());
  EXPECT_NE(run.out.find(said), std::string::npos) << run.out;
  EXPECT_TRUE(listsTetris(board.games("dozidod.avo"))) << "still listed where it was";
  run = runSingle(board, "--move TETRIS.ZIP 1 2");
  EXPECT_EQ(run.status, 0) << run.out;
  // The copy made by the blocked run is recognised as the start of this move, not refused as a
  // foreign file of the same name.
  EXPECT_NE(run.out.find("finishing the move of TETRIS.ZIP begun before"), std::string::npos) << run.out;
  expectMoved(board);
}
