/*
 * Runs the tool through CronBoard and checks what its listing history keeps, shows and puts back.
 * A batch run that changes the listing saves the text it replaced as gen-N, with its UTC time in
 * gen-N.info; --history prints a heading and a line for each generation, and --restore writes one
 * back, saving the replaced listing in its turn. The tests get a generation by planting an entry
 * that has no file, usually through changingRun, and then read the folder onlyFolder finds, so a
 * changing run has to come before the first look into it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "tests/cron_board.h"
#include "tests/test_support.h"

// A history that belongs to its listing: two configurations, two paths and
// a renumbered area never cross generations; the order is the folder's own
// sequence whatever the clock does; --keep counts only the tool's own.

namespace fs = std::filesystem;

namespace {

// The one listing folder under the board's history.
std::string onlyFolder(const CronBoard& board) {
  std::vector<std::string> folders;
  for (auto& e : fs::directory_iterator(board.root + "/history")) folders.push_back(e.path().string());
  // A non-fatal check, because ASSERT_EQ cannot be used in a function that returns a value. With
  // no folder the caller gets an empty string.
  EXPECT_EQ(folders.size(), 1u);
  return folders.empty() ? std::string() : folders[0];
}

// Rewrites the whole Games listing with the text appended byte for byte, so callers supply the CR
// LF and may pass several lines at once.
void addGames(CronBoard& board, const std::string& line) {
  writeFile(board.root + "/FILES/DOZIDOD.AVO", board.listing() + line);
}

// A run that has something to write (an entry whose file went, removed):
// a run that would write the listing back as it was writes nothing.
int changingRun(CronBoard& board, const std::string& options, std::string& out, const std::string& env = "") {
  // Shared by all tests in the process: each call plants a new name, GONE1.TXT, then GONE2.TXT,
  // and the number a test gets depends on the tests run before it.
  static int gone = 0;
  addGames(board, "GONE" + std::to_string(++gone) + ".TXT  1 01-01-90  Gone meanwhile\r\n");
  // The options go last so that they may end with a configuration name, as in "--batch 1 --quiet
  // REZEVORI.CFG".
  return board.run("--remove-missing " + options, out, env);
}
}  // namespace

// Both configurations call their own directory area 1, so a history found by area number alone
// would mix the two listings.
TEST(ListingHistory, TwoConfigurationsInOneDirectoryKeepTheirOwn) {
  CronBoard board;
  board.make(2, 2);
  // A second board configuration beside the first: its area 1 is Utilities.
  fs::create_directories(board.root + "/UTILS");
  fs::create_directories(board.root + "/QW2");
  writeFile(board.root + "/UTILS/DOZIDOD.AVO",
            " Utilities\r\nTOOL.TXT  1 01-01-90  A tool\r\nGONE.TXT  1 01-01-90  Gone meanwhile\r\n");
  writeFile(board.root + "/UTILS/TOOL.TXT", "tool");
  writeFile(board.root + "/QW2/QWFAREA.DAT", areaRecord("Utilities", "C:\\UTILS\\"));
  writeFile(board.root + "/UTILS.CFG", "C:\\QW2\\QWFAREA.DAT\r\nC:\\QW\\DISPLAY\\\r\nY\r\n");
  // Read before the run, because a generation holds the listing as it stood before the write, with
  // GONE.TXT still in it.
  const std::string utils = readFile(board.root + "/UTILS/DOZIDOD.AVO");
  std::string out;
  ASSERT_EQ(changingRun(board, "--batch 1 --quiet REZEVORI.CFG", out), 0) << out;
  ASSERT_EQ(board.run("--batch 1 --quiet --remove-missing UTILS.CFG", out), 0) << out;
  // Taken after both runs, to show that the restore through UTILS.CFG leaves the Games listing
  // alone.
  const std::string games = board.listing();
  writeFile(board.root + "/UTILS/DOZIDOD.AVO", "changed by hand\r\n");

  EXPECT_EQ(board.run("--restore 1 UTILS.CFG", out), 0) << out;
  EXPECT_EQ(readFile(board.root + "/UTILS/DOZIDOD.AVO"), utils) << "the Utilities listing, not the Games one";
  EXPECT_EQ(board.listing(), games);
  EXPECT_NE(out.find("(" + board.root + "/UTILS/DOZIDOD.AVO) put back from generation 1 of "), std::string::npos) << out;
  EXPECT_EQ(board.run("--history 1 REZEVORI.CFG", out), 0);
  std::vector<std::string> lines = linesOf(out);
  // A heading and one generation: neither the Utilities run nor its restore added to the history
  // of Games.
  ASSERT_EQ(lines.size(), 2u) << out;
  EXPECT_NE(lines[1].find("  3 entries  "), std::string::npos) << out;
}

TEST(ListingHistory, EveryPathToTheListingFindsTheSameHistory) {
  CronBoard board;
  board.make(2, 2);
  fs::create_directory_symlink(board.root, board.root + "/alias");
  std::string out;
  ASSERT_EQ(changingRun(board, "--batch 1 --quiet", out), 0) << out;
  // The same board through another drive mapping: another path, one listing.
  CronBoard other = board;
  // Only the tool goes through the alias. The root is copied unchanged, so addGames still writes
  // to the same file by its direct path.
  other.drives = "C=" + board.root + "/alias";
  EXPECT_EQ(other.run("--history 1", out), 0);
  std::vector<std::string> lines = linesOf(out);
  ASSERT_EQ(lines.size(), 2u) << out;
  EXPECT_EQ(lines[1].substr(0, 3), "1  ") << out;
  ASSERT_EQ(changingRun(other, "--batch 1 --quiet", out), 0) << out;
  EXPECT_EQ(board.run("--history 1", out), 0);
  // A heading and two generations, one saved through each path.
  EXPECT_EQ(linesOf(out).size(), 3u) << out;
  EXPECT_EQ(fs::path(onlyFolder(board)).filename().string().find("area"), std::string::npos);
}

TEST(ListingHistory, OrderIsTheSequenceWhateverTheClockSays) {
  CronBoard board;
  board.make(2, 2);
  std::string out;
  std::vector<std::string> listings;
  for (int run = 0; run < 3; ++run) {
    // The run number makes the three saved listings differ, so a restore shows which one it took.
    // GONE.TXT can be planted again because the run before removed it.
    addGames(board, " run " + std::to_string(run) + "\r\nGONE.TXT  1 01-01-90  Gone meanwhile\r\n");
    // The run saves this text as generation run + 1, so listings[2] is gen-3.
    listings.push_back(board.listing());
    ASSERT_EQ(board.run("--batch 1 --quiet --remove-missing", out, "TZ=Europe/Berlin"), 0) << out;
  }
  // The clock was set back a day before the last run: its generation's time
  // is the oldest, its number still the newest.
  std::string folder = onlyFolder(board);
  std::string info = readFile(folder + "/gen-3.info");
  std::size_t at = info.find("utc ") + 4;
  long long utc = std::stoll(info.substr(at));
  // Replaces just the digits between "utc " and the line end; the rest of the file stays as the
  // tool wrote it. A day is 86400 seconds.
  writeFile(folder + "/gen-3.info", info.substr(0, at) + std::to_string(utc - 86400) + info.substr(info.find('\n', at)));
  for (const char* tz : {"TZ=Europe/Berlin", "TZ=UTC", "TZ=America/New_York"}) {
    SCOPED_TRACE(tz);
    EXPECT_EQ(board.run("--history 1", out, tz), 0);
    std::vector<std::string> lines = linesOf(out);
    ASSERT_EQ(lines.size(), 4u) << out;
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(lines[i].substr(0, 3), std::to_string(i) + "  ") << out;
  }
  // The restore saves this text as gen-4, which the checks further down rely on.
  const std::string now = board.listing();
  EXPECT_EQ(board.run("--restore 1 --keep 10", out, "TZ=Europe/Berlin"), 0) << out;
  EXPECT_EQ(board.listing(), listings[2]) << "the newest by number";
  EXPECT_NE(out.find("put back from generation 3 of "), std::string::npos) << out;
  // --keep drops the lowest numbers, not the earliest times.
  ASSERT_EQ(changingRun(board, "--batch 1 --quiet --keep 2", out), 0) << out;
  // Three runs, the restore and this last run made gen-1 to gen-5; keeping two leaves gen-4 and
  // gen-5.
  EXPECT_FALSE(fs::exists(folder + "/gen-3"));
  EXPECT_TRUE(fs::exists(folder + "/gen-4"));
  EXPECT_TRUE(fs::exists(folder + "/gen-5"));
  EXPECT_EQ(readFile(folder + "/gen-4"), now) << "what the restore replaced";
  // --when takes a number, or a UTC time as --history shows it; a time two
  // generations share names neither. The two runs may fall in different
  // seconds, so the second one is given the first one's time.
  auto utcOf = [&](const std::string& gen) {
    std::string text = readFile(folder + "/" + gen + ".info");
    std::size_t from = text.find("utc ") + 4;
    return text.substr(from, text.find('\n', from) - from);
  };
  info = readFile(folder + "/gen-5.info");
  at = info.find("utc ") + 4;
  writeFile(folder + "/gen-5.info", info.substr(0, at) + utcOf("gen-4") + info.substr(info.find('\n', at)));
  EXPECT_EQ(board.run("--history 1", out), 0);
  // The first line after the heading is gen-4: "4  " takes three characters, and a time such as
  // "2027-01-01 01:30:00" the next 19.
  std::string time = linesOf(out)[1].substr(3, 19);
  EXPECT_EQ(board.run("--restore 1 --when '" + time + "'", out), 1) << out;
  EXPECT_NE(out.find("has 2 listings kept at " + time + "; --when takes the sequence number too"), std::string::npos)
      << out;
  info = readFile(folder + "/gen-4.info");
  at = info.find("utc ") + 4;
  // 1798767000 is 2027-01-01 01:30:00 UTC. With the tie over, each spelling below names gen-4
  // alone.
  writeFile(folder + "/gen-4.info", info.substr(0, at) + "1798767000" + info.substr(info.find('\n', at)));
  for (const char* when : {"2027-01-01 01:30:00", "2027-01-01T01:30:00Z", "2027-01-01 01:30", "2027-01-01 01:30 UTC"}) {
    SCOPED_TRACE(when);
    // Spoils the listing anew on each pass; otherwise a restore that did nothing would pass on the
    // result of the one before.
    writeFile(board.root + "/FILES/DOZIDOD.AVO", "edited\r\n");
    EXPECT_EQ(board.run("--restore 1 --when '" + std::string(when) + "'", out), 0) << out;
    EXPECT_EQ(board.listing(), now);
  }
  EXPECT_EQ(board.run("--restore 1 --when 2027-01-01", out), 1) << "a day is no time: " << out;
}

TEST(ListingHistory, KeepCountsOnlyTheToolsOwnGenerations) {
  CronBoard board;
  board.make(2, 2);
  std::string out;
  ASSERT_EQ(changingRun(board, "--batch 1 --quiet", out), 0) << out;
  std::string folder = onlyFolder(board);
  // Names close to the tool's own: gen-77 has a number but no gen-77.info beside it, and the last
  // one looks like a time.
  const char* junk[] = {"notes.txt", "gen-77", "gen-x", "2026-12-24T21:40:05"};
  for (const char* name : junk) writeFile(folder + "/" + name, "the sysop's own\r\n");
  for (int run = 0; run < 3; ++run) {
    addGames(board, " more\r\n");
    ASSERT_EQ(changingRun(board, "--batch 1 --quiet --keep 2", out), 0) << out;
  }
  for (const char* name : junk) EXPECT_EQ(readFile(folder + "/" + name), "the sysop's own\r\n") << name;
  EXPECT_EQ(board.run("--history 1", out), 0);
  // The three runs make gen-78, gen-79 and gen-80, since gen-77 pushes the numbering on without
  // being counted. --keep 2 leaves the last two, so there are three lines with the heading.
  EXPECT_EQ(linesOf(out).size(), 3u) << out;
  EXPECT_FALSE(fs::exists(folder + "/gen-1"));
  EXPECT_TRUE(fs::exists(folder + "/gen-79")) << "numbered past every name in the folder";
}

TEST(ListingHistory, KeepZeroRestoreSaysTruthfullyWhereTheReplacedListingIs) {
  CronBoard board;
  board.make(2, 2);
  std::string out;
  ASSERT_EQ(changingRun(board, "--batch 1 --quiet", out), 0) << out;
  // Read now, because the restore with --keep 0 leaves no generation in the folder.
  const std::string first = readFile(onlyFolder(board) + "/gen-1");
  addGames(board, " by hand\r\n");
  const std::string edited = board.listing();
  EXPECT_EQ(board.run("--restore 1 --keep 0", out), 0) << out;
  EXPECT_EQ(board.listing(), first);
  EXPECT_NE(out.find("the listing it replaced was kept until the restore was done, and is not kept now (--keep 0)"),
            std::string::npos)
      << out;
  EXPECT_EQ(board.run("--restore 1 --keep 1", out), 0) << out;
  EXPECT_NE(out.find("put back from the backup"), std::string::npos) << "--keep 0 left no generation: " << out;
  ASSERT_EQ(changingRun(board, "--batch 1 --quiet", out), 0) << out;
  // Makes the listing differ from the generation again, so that the restore has something to
  // replace.
  writeFile(board.root + "/FILES/DOZIDOD.AVO", edited);
  EXPECT_EQ(board.run("--restore 1 --keep 1", out), 0) << out;
  // The number is left open, as only the folder and the kind of name matter here.
  EXPECT_NE(out.find("the listing it replaced is kept as " + onlyFolder(board) + "/gen-"), std::string::npos) << out;
}

TEST(ListingHistory, WhereItLivesAndWhatIsGone) {
  CronBoard board;
  board.make(2, 2);
  ScratchDir elsewhere;
  std::string out;
  // The variable has to be passed on each run that should find this history; it is not remembered
  // between runs.
  ASSERT_EQ(changingRun(board, "--batch 1 --quiet", out, "REZEVORI_HISTORY=" + elsewhere.path), 0) << out;
  EXPECT_FALSE(fs::exists(board.root + "/history"));
  EXPECT_EQ(board.run("--history 1", out, "REZEVORI_HISTORY=" + elsewhere.path), 0);
  EXPECT_EQ(linesOf(out).size(), 2u) << out;
  // The area now points elsewhere: its old listing's history is still listed.
  fs::create_directories(board.root + "/NEW");
  writeFile(board.root + "/NEW/DOZIDOD.AVO", "X.TXT  1 01-01-90  x\r\n");
  writeFile(board.root + "/QW/QWFAREA.DAT", areaRecord("Games", "C:\\NEW\\"));
  // With the area pointing to C:\NEW and the old file removed, only the history itself can still
  // tell which listing it belonged to.
  fs::remove(board.root + "/FILES/DOZIDOD.AVO");
  EXPECT_EQ(board.run("--history 1", out, "REZEVORI_HISTORY=" + elsewhere.path), 0);
  EXPECT_NE(out.find("history of a listing that is gone: " + board.root + "/FILES/DOZIDOD.AVO (1 kept in " +
                     elsewhere.path + "/"),
            std::string::npos)
      << out;
  // What an older version kept by area number is named, and left alone.
  fs::create_directories(elsewhere.path + "/area1");
  writeFile(elsewhere.path + "/area1/2026-12-24T21:40:05", "old\r\n");
  EXPECT_EQ(board.run("--history 1", out, "REZEVORI_HISTORY=" + elsewhere.path), 0);
  EXPECT_NE(out.find("listings an older version kept by area number, not put back by --restore: " + elsewhere.path +
                     "/area1\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(readFile(elsewhere.path + "/area1/2026-12-24T21:40:05"), "old\r\n");
}

TEST(ListingHistory, RestoreCarriesUploadsAddedSinceTheGeneration) {
  CronBoard board;
  board.make(2, 2);
  std::string out;
  ASSERT_EQ(changingRun(board, "--batch 1 --quiet", out), 0) << out;
  const std::string generation = readFile(onlyFolder(board) + "/gen-1");
  // The board's upload processor adds two entries; one file is deleted again.
  const std::string upload = "NEW.ZIP     1,234  12-22-26  Uploaded overnight\r\n\x02Uploaded By: ME\r\n";
  // No GONE.ZIP is written to the disk, while NEW.ZIP is. That difference decides which entry a
  // restore carries over.
  addGames(board, upload + "GONE.ZIP    1  12-22-26  Deleted again\r\n");
  writeFile(board.root + "/FILES/NEW.ZIP", "zip");
  const std::string before = board.listing();
  struct stat st {};
  ASSERT_EQ(stat((board.root + "/FILES/DOZIDOD.AVO").c_str(), &st), 0);

  // Dry: the diff, and nothing written.
  EXPECT_EQ(board.run("--restore 1 --dry-run", out), 0) << out;
  // The newline before the minus ties the match to the start of a diff line.
  EXPECT_NE(out.find("\n-GONE.ZIP    1  12-22-26  Deleted again\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("\n-NEW.ZIP"), std::string::npos) << "carried over, so not removed: " << out;
  EXPECT_NE(out.find("  NEW.ZIP: added since, carried over\n"), std::string::npos) << out;
  EXPECT_NE(out.find("; nothing was written"), std::string::npos) << out;
  struct stat after {};
  ASSERT_EQ(stat((board.root + "/FILES/DOZIDOD.AVO").c_str(), &after), 0);
  // Equal text alone would not prove that nothing was written: a listing replaced by an identical
  // new file would have another inode.
  EXPECT_EQ(after.st_ino, st.st_ino);
  EXPECT_EQ(board.listing(), before);
  EXPECT_FALSE(fs::exists(onlyFolder(board) + "/gen-2")) << "no generation either";

  EXPECT_EQ(board.run("--restore 1", out), 0) << out;
  // The carried entry goes to the end with its continuation line, and GONE.ZIP is dropped because
  // it has no file.
  EXPECT_EQ(board.listing(), generation + upload);
  EXPECT_NE(out.find("  NEW.ZIP: added since, carried over\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("GONE.ZIP"), std::string::npos) << out;
  EXPECT_EQ(readFile(onlyFolder(board) + "/gen-2"), before) << "the replaced listing, kept";

  // --exact: byte for byte.
  EXPECT_EQ(board.run("--restore 1 --exact --when 1", out), 0) << out;
  EXPECT_EQ(board.listing(), generation);
  EXPECT_EQ(out.find("carried over"), std::string::npos) << out;
}

TEST(ListingHistory, RestoreWorksOverTheLinkedPairAnOlderVersionLeft) {
  CronBoard board;
  board.make(2, 2);
  std::string out;
  ASSERT_EQ(changingRun(board, "--batch 1 --quiet", out), 0) << out;
  const std::string generation = readFile(onlyFolder(board) + "/gen-1");
  addGames(board, " later\r\n");
  const std::string listing = board.root + "/FILES/DOZIDOD.AVO", backup = board.root + "/FILES/qwfiles.bak";
  // link() fails if the new name exists, so any backup the run left has to go first.
  fs::remove(backup);
  ASSERT_EQ(link(listing.c_str(), backup.c_str()), 0);
  EXPECT_EQ(board.run("--restore 1", out), 0) << out;
  EXPECT_EQ(board.listing(), generation);
  struct stat st {};
  ASSERT_EQ(stat(listing.c_str(), &st), 0);
  // A count of one shows that the restored listing no longer shares its inode with the backup.
  // Written in place, the shared file would have changed under both names.
  EXPECT_EQ(st.st_nlink, 1u);
}
