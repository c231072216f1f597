#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "filelist/listing_history.h"
#include "filelist/area_pass.h"
#include "tests/cron_board.h"
#include "tests/filelist_board.h"
#include "tests/test_support.h"

// What each generation says of the run that replaced it, and the diff from
// a generation to the listing that replaced it.

namespace fs = std::filesystem;

namespace {

// The generation lines of --history, in order.
std::vector<std::string> generationLines(const CronBoard& board) {
  std::string out;
  EXPECT_EQ(board.run("--history 1", out), 0) << out;
  std::vector<std::string> lines = linesOf(out), kept;
  for (const std::string& line : lines)
    if (!line.empty() && line[0] >= '1' && line[0] <= '9') kept.push_back(line);
  return kept;
}

std::string historyFolder(const CronBoard& board) {
  return historyFolderFor(board.root + "/history", board.root + "/FILES/DOZIDOD.AVO");
}

std::string endOf(const std::string& line) {
  std::size_t at = line.find("  replaced by ");
  return at == std::string::npos ? std::string() : line.substr(at + 2);
}
}  // namespace

// The run is named with the options that changed what it wrote, and its
// counts are the ones its own summary gave.
TEST(HistoryNotes, EachGenerationNamesTheRunThatReplacedIt) {
  CronBoard board;
  board.make(4, 2);
  writeFile(board.root + "/FILES/NEW.TXT", "an upload");
  std::string out;
  ASSERT_EQ(board.run("--batch 1 --remove-missing --add-new --description-format joined", out), 0) << out;
  EXPECT_NE(out.find("5 entries: 2 unchanged, 2 missing removed, 1 added"), std::string::npos) << out;
  std::vector<std::string> lines = generationLines(board);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(endOf(lines[0]), "replaced by batch --remove-missing --add-new --description-format joined: 2 removed, 1 added")
      << lines[0];
  EXPECT_NE(lines[0].find("  4 entries  "), std::string::npos) << "the listing as it was: " << lines[0];

  // A changed entry and a listing-file line dropped.
  writeFile(board.root + "/FILES/DOZIDOD.AVO",
            board.listing() + "DOZIDOD.AVO  1 01-01-90  the listing itself\r\n");
  writeFile(board.root + "/FILES/NEW.TXT", "an upload, longer now");
  ASSERT_EQ(board.run("--batch 1 --refresh-sizes --changed-only", out), 0) << out;
  EXPECT_NE(out.find("3 entries: 1 changed, 2 unchanged, 1 line skipped"), std::string::npos) << out;
  lines = generationLines(board);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(endOf(lines[1]), "replaced by batch --changed-only --refresh-sizes: 1 changed, 1 line skipped") << lines[1];

  // A restore names what it put back; the older notes stay as they were.
  ASSERT_EQ(board.run("--restore 1 --when 1 --exact", out), 0) << out;
  lines = generationLines(board);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(endOf(lines[0]), "replaced by batch --remove-missing --add-new --description-format joined: 2 removed, 1 added");
  EXPECT_EQ(endOf(lines[2]), "replaced by restore --when 1 --exact") << lines[2];
  writeFile(board.root + "/FILES/LATE.TXT", "uploaded after");
  writeFile(board.root + "/FILES/DOZIDOD.AVO", board.listing() + "LATE.TXT  14 01-01-90  uploaded after\r\n");
  ASSERT_EQ(board.run("--restore 1 --when 2", out), 0) << out;
  lines = generationLines(board);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(endOf(lines[3]), "replaced by restore --when 2: 1 carried over") << lines[3];
}

// Each single-file command is named as the run, with the options that
// change what it writes.
TEST(HistoryNotes, TheSingleFileCommandsAreNamed) {
  CronBoard board;
  board.make(3, 3);
  std::string out;
  const struct {
    std::string command;
    std::string note;
  } cases[] = {
      {"--remove 1 FILE2.TXT", "replaced by --remove: 1 removed"},
      {"--describe 1 FILE1.TXT --text 'Other words'", "replaced by --describe: 1 changed"},
      {"--add 1 FILE2.TXT --description-format joined", "replaced by --add --description-format joined: 1 added"},
  };
  std::size_t kept = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_EQ(board.run(c.command, out), 0) << out;
    std::vector<std::string> lines = generationLines(board);
    ASSERT_EQ(lines.size(), ++kept);
    EXPECT_EQ(endOf(lines.back()), c.note) << lines.back();
  }
}

// A generation whose run left no note (an older version's, or a run killed
// between the copy and the note) still lists, without one.
TEST(HistoryNotes, AGenerationWithoutItsNoteStillLists) {
  CronBoard board;
  board.make(3, 2);
  std::string out;
  ASSERT_EQ(board.run("--batch 1 --remove-missing", out), 0) << out;
  std::string info = historyFolder(board) + "/gen-1.info";
  std::string text = readFile(info);
  ASSERT_NE(text.find("\nreplaced-by batch\n"), std::string::npos) << text;
  writeFile(info, text.substr(0, text.find("replaced-by ")));
  std::vector<std::string> lines = generationLines(board);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(endOf(lines[0]), "");
  EXPECT_EQ(lines[0].substr(lines[0].size() - 6), " bytes") << lines[0];
}

// --history --diff applied with patch to a generation gives the listing
// that replaced it: the next generation, the listing itself for the newest.
TEST(HistoryNotes, DiffTurnsEachGenerationIntoTheListingThatReplacedIt) {
  if (shellOutput("command -v patch").empty()) GTEST_SKIP() << "patch is not installed";
  CronBoard board;
  board.make(5, 3);
  std::string out;
  ASSERT_EQ(board.run("--batch 1 --remove-missing --max-remove 100%", out), 0) << out;
  writeFile(board.root + "/FILES/NEW.TXT", "an upload");
  ASSERT_EQ(board.run("--batch 1 --add-new", out), 0) << out;
  // The board's own bytes: a glyph and a line without its CR.
  writeFile(board.root + "/FILES/DOZIDOD.AVO", board.listing() + "FILE1.TXT  1 01-01-90  \xB0 twice\n");
  ASSERT_EQ(board.run("--batch 1 --description-format lines", out), 0) << out;
  std::string folder = historyFolder(board);
  ScratchDir work;
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    std::string diff = work.path + "/gen.diff";
    ASSERT_EQ(board.run("--history 1 --diff " + std::to_string(n), out), 0) << out;
    writeFile(diff, out);
    EXPECT_EQ(out.rfind("--- " + folder + "/gen-" + std::to_string(n) + "\n", 0), 0u) << out;
    writeFile(work.path + "/listing", readFile(folder + "/gen-" + std::to_string(n)));
    ASSERT_EQ(std::system(("patch -s --fuzz=0 " + shq(work.path + "/listing") + " " + shq(diff)).c_str()), 0) << out;
    std::string next = n < 3 ? readFile(folder + "/gen-" + std::to_string(n + 1)) : board.listing();
    EXPECT_EQ(readFile(work.path + "/listing"), next);
  }
  // The newest by default, and by its UTC time as --history shows it.
  std::string newest;
  ASSERT_EQ(board.run("--history 1 --diff 3", newest), 0);
  EXPECT_EQ(board.run("--history 1 --diff", out), 0);
  EXPECT_EQ(out, newest);
  std::string info = readFile(folder + "/gen-3.info");
  std::size_t at = info.find("utc ") + 4;
  writeFile(folder + "/gen-3.info", info.substr(0, at) + "1798767000" + info.substr(info.find('\n', at)));
  EXPECT_EQ(board.run("--history 1 --diff '2027-01-01 01:30' REZEVORI.CFG", out), 0) << out;
  EXPECT_EQ(out, newest);
  EXPECT_EQ(board.run("--history 1 --diff 9", out), 1);
  EXPECT_NE(out.find("area 1 has no listing kept at 9 (--history 1 lists them)"), std::string::npos) << out;
}

TEST(HistoryNotes, DiffOfABoardWithoutHistorySaysSo) {
  CronBoard board;
  board.make(2, 2);
  std::string out;
  EXPECT_EQ(board.run("--history 1 --diff", out), 1);
  EXPECT_NE(out.find("area 1 has no kept listings"), std::string::npos) << out;
}

// The full screen as a sysop runs it: the real binary in tmux at 80x25.
TEST(HistoryNotes, AFullScreenPassIsNamedWithItsOptions) {
  CronBoard board;
  board.make(1, 1);
  writeFile(board.root + "/FILES/NEW.TXT", "an upload");
  TmuxSession tmux(shq(rezevoriBinary()) + " --add-new --description-format wrap", board.root,
                   {"REZEVORI_DRIVES=C=" + board.root});
  ASSERT_TRUE(tmux.waitForText("Help On Keys")) << tmux.screen();
  tmux.type("1");
  tmux.keys({"Enter"});
  // FILE0.TXT's columns are not laid out as written here: kept as it stands.
  ASSERT_TRUE(tmux.waitForText("NEW.TXT Is New")) << tmux.screen();
  tmux.keys({"F2"});
  ASSERT_TRUE(tmux.waitForText("Press A Key")) << tmux.screen();
  tmux.keys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("File Area Maintenance")) << tmux.screen();
  tmux.keys({"Escape"});
  ASSERT_TRUE(tmux.waitForExit()) << tmux.screen();
  std::vector<std::string> lines = generationLines(board);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(endOf(lines[0]), "replaced by full screen --add-new --description-format wrap: 1 added") << lines[0];
}

// Entries the screen's pass leaves out are counted as removed.
TEST(HistoryNotes, TheScreensRemovalsAreCounted) {
  constexpr KeyCode LowerN = 0x316E;
  Board board;
  writeFile(board.listing(), " header\r\nGONE1.ZIP  1 2 3\r\nGONE2.ZIP  1 2 3\r\n");
  screenRun.settings.historyDirectory = board.dir.path + "/history";
  // The automatic removal declined, GONE1.ZIP left out with Esc, GONE2.ZIP kept.
  scriptKeys({LowerN, Key::Esc, Key::F2});
  EXPECT_EQ(runPass(), -1);
  std::vector<HistoryItem> items = historyOf(historyFolderFor(board.dir.path + "/history", board.listing()));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].replacedBy.mode, "full screen");
  EXPECT_EQ(items[0].replacedBy.options, "");
  EXPECT_EQ(items[0].replacedBy.removed, 1);
  EXPECT_EQ(items[0].replacedBy.changed + items[0].replacedBy.added + items[0].replacedBy.skippedLines, 0);
}
