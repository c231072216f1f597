#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>

#include "filelist/listing_history.h"
#include "tests/filelist_board.h"
#include "tests/test_support.h"

// Quiet nights: a run that changes nothing writes nothing and, with
// --quiet, says nothing; what a run did is named file by file. Through the
// binary as cron runs it (no terminal, standard input from /dev/null).

namespace fs = std::filesystem;

namespace {
struct NightBoard {
  ScratchDir dir;
  std::string root = dir.path;
  NightBoard() {
    fs::create_directories(root + "/FILES");
    fs::create_directories(root + "/QW/DISPLAY");
    writeFile(root + "/QW/QWFAREA.DAT", areaRecord("Games", "C:\\FILES\\"));
    writeFile(root + "/REZEVORI.CFG", "C:\\QW\\QWFAREA.DAT\r\nC:\\QW\\DISPLAY\\\r\nY\r\n");
  }
  std::string listingPath() const { return root + "/FILES/DOZIDOD.AVO"; }
  std::string backupPath() const { return root + "/FILES/QWFILES.BAK"; }
  void file(const std::string& name, const std::string& bytes = "text") const { writeFile(root + "/FILES/" + name, bytes); }
  std::size_t generations() const { return historyOf(historyFolderFor(root + "/history", listingPath())).size(); }
  // The lock beside the listing stays, as it must, and is not counted.
  std::size_t filesInDownloadDirectory() const {
    std::size_t n = 0;
    for (auto& e : fs::directory_iterator(root + "/FILES")) n += e.path().filename() != ".rezevori.lock";
    return n;
  }
  int run(const std::string& options, std::string& out, const std::string& env = "") const {
    std::string file = root + "/out.txt";
    std::string command = "cd " + shq(root) + " && env REZEVORI_DRIVES=" + shq("C=" + root) + " " + env + " " +
                          shq(rezevoriBinary()) + " " + options + " >" + shq(file) + " 2>&1 </dev/null";
    int raw = std::system(command.c_str());
    out = readFile(file);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
};

// What identifies a file on the disk and its last write.
struct Identity {
  ino_t inode = 0;
  long long mtimeNs = 0;
  bool operator==(const Identity&) const = default;
};
Identity identityOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}
}  // namespace

TEST(QuietNights, ASecondRunOverAnUnchangedBoardWritesNothing) {
  NightBoard board;
  board.file("FILE1.TXT");
  board.file("FILE2.TXT");
  // Blank lines and a comment behind entries.
  writeFile(board.listingPath(), " Games of the board\r\n\r\nFILE1.TXT  1 01-01-90  One\r\n\r\n"
                                 "GONE.TXT  1 01-01-90  Gone\r\n\r\n\r\n"
                                 "FILE2.TXT  1 01-01-90  Two\r\n\r\n ; the end\r\n");
  std::string out;
  ASSERT_EQ(board.run("--batch 1 --remove-missing", out), 0) << out;
  EXPECT_NE(out.find("area 1 Games: 3 entries: 2 unchanged, 1 missing removed\n"), std::string::npos) << out;
  EXPECT_EQ(board.generations(), 1u);
  const std::string listing = readFile(board.listingPath()), backup = readFile(board.backupPath());
  const Identity listingId = identityOf(board.listingPath()), backupId = identityOf(board.backupPath());
  const std::size_t files = board.filesInDownloadDirectory();

  ASSERT_EQ(board.run("--batch 1 --remove-missing", out), 0) << out;
  EXPECT_NE(out.find("area 1 Games: 2 entries: 2 unchanged\n  unchanged, nothing written\n"), std::string::npos) << out;
  EXPECT_EQ(out.find(" changed"), std::string::npos) << out;
  EXPECT_EQ(readFile(board.listingPath()), listing);
  EXPECT_EQ(identityOf(board.listingPath()), listingId) << "no rename, no write";
  EXPECT_EQ(readFile(board.backupPath()), backup);
  EXPECT_EQ(identityOf(board.backupPath()), backupId) << "the backup still holds the listing before the last change";
  EXPECT_EQ(board.generations(), 1u) << "no generation like the one before";
  EXPECT_EQ(board.filesInDownloadDirectory(), files) << "no temporary left or made";
}

TEST(QuietNights, QuietSaysNothingWithoutNews) {
  NightBoard board;
  board.file("FILE1.TXT");
  board.file("ED&D101A.ZIP", "PK\x03\x04 whatever");
  board.file("BROKEN.ZIP", "PK\x03\x04 not much of an archive");
  const std::string listing = "FILE1.TXT  1 01-01-90  One\r\nED&D101A.ZIP  1 01-01-90  Dungeons\r\n"
                              "BROKEN.ZIP  1 01-01-90  Broken\r\n";
  writeFile(board.listingPath(), listing);
  std::string out;
  // Entries kept for reasons that last are named, and are no failure.
  ASSERT_EQ(board.run("--batch 1", out), 0) << out;
  EXPECT_NE(out.find("  ED&D101A.ZIP: name not handed to an unpacker, old entry kept\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  BROKEN.ZIP: "), std::string::npos) << out;
  // Nor are they news: a quiet night prints nothing at all.
  EXPECT_EQ(board.run("--batch 1 --quiet", out), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(board.run("--batch all --quiet --remove-missing --dry-run", out), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(readFile(board.listingPath()), listing);
  EXPECT_FALSE(fs::exists(board.backupPath()));

  // An upload is news: named, with the area's summary and the run's totals.
  board.file("NEWUP.TXT");
  ASSERT_EQ(board.run("--batch 1 --quiet --add-new", out), 0) << out;
  EXPECT_NE(out.find("area 1 Games: 4 entries: "), std::string::npos) << out;
  EXPECT_NE(out.find("\n  NEWUP.TXT: added\n"), std::string::npos) << out;
  EXPECT_NE(out.find("total: 1 area, 4 entries"), std::string::npos) << out;
  // A new file no unpacker is handed is added all the same.
  board.file("A&B.ZIP", "PK\x03\x04 whatever");
  ASSERT_EQ(board.run("--batch 1 --quiet --add-new", out), 0) << out;
  EXPECT_NE(out.find("\n  A&B.ZIP: name not handed to an unpacker, added without its description\n  A&B.ZIP: added\n"),
            std::string::npos)
      << out;
  // --names failures keeps the lines of what went wrong only.
  board.file("NEWER.TXT");
  ASSERT_EQ(board.run("--batch 1 --add-new --names failures", out), 0) << out;
  EXPECT_EQ(out.find("NEWER.TXT: added"), std::string::npos) << out;
  EXPECT_NE(out.find("1 added"), std::string::npos) << out;
  EXPECT_NE(out.find("  ED&D101A.ZIP: name not handed to an unpacker"), std::string::npos) << out;
  EXPECT_EQ(board.run("--batch 1 --names some", out), 2);
}

TEST(QuietNights, ADryRunStoppedByASignalSaysNothingWasWritten) {
  NightBoard board;
  board.file("SLOW.ZIP", "not a zip the program reads itself");
  const std::string listing = "SLOW.ZIP  1 01-01-90  Slow\r\n";
  writeFile(board.listingPath(), listing);
  // The unpacker stops the run that started it, then takes its time.
  fs::create_directories(board.root + "/bin");
  writeFile(board.root + "/bin/unzip", "#!/bin/sh\nkill -TERM $PPID\nsleep 5\n");
  fs::permissions(board.root + "/bin/unzip", fs::perms::owner_all);
  std::string out;
  EXPECT_EQ(board.run("--batch 1 --dry-run", out, "PATH=" + shq(board.root + "/bin:/usr/bin:/bin")), 1) << out;
  EXPECT_NE(out.find("rezevori: stopped by SIGTERM; dry run, nothing written"), std::string::npos) << out;
  EXPECT_EQ(out.find("completed"), std::string::npos) << out;
  EXPECT_EQ(readFile(board.listingPath()), listing);
  EXPECT_FALSE(fs::exists(board.backupPath()));
  // A real run stopped there completes its listing as it was: the same
  // bytes, so nothing is written either.
  const Identity before = identityOf(board.listingPath());
  EXPECT_EQ(board.run("--batch 1", out, "PATH=" + shq(board.root + "/bin:/usr/bin:/bin")), 1) << out;
  EXPECT_NE(out.find("rezevori: stopped by SIGTERM; area 1's listing C:\\FILES\\dozidod.avo is unchanged; nothing written"),
            std::string::npos)
      << out;
  EXPECT_EQ(identityOf(board.listingPath()), before);
  EXPECT_FALSE(fs::exists(board.backupPath()));
  EXPECT_EQ(board.filesInDownloadDirectory(), 2u) << "no temporary left";
}

// The screen's pass that gives the listing back as it was replaces it, but
// adds no generation like the one before.
TEST(QuietNights, AFullScreenPassWithNothingChangedAddsNoGeneration) {
  constexpr KeyCode LowerN = 0x316E;
  Board board;
  const std::string old = " header\r\nGONE1.ZIP  1 2 3\r\nGONE2.ZIP  1 2 3\r\n";
  writeFile(board.listing(), old);
  screenRun.settings.historyDirectory = board.dir.path + "/history";
  const std::string area = historyFolderFor(board.dir.path + "/history", board.listing());
  // Both missing files kept with F2.
  scriptKeys({LowerN, Key::F2, Key::F2});
  EXPECT_EQ(runPass(), -1);
  EXPECT_EQ(readFile(board.listing()), old);
  EXPECT_TRUE(historyOf(area).empty()) << "no generation";
  // One removed with Esc: the listing it replaced is kept.
  scriptKeys({Key::Esc, Key::F2});
  EXPECT_EQ(runPass(), -1);
  EXPECT_EQ(readFile(board.listing()), " header\r\nGONE2.ZIP  1 2 3\r\n");
  ASSERT_TRUE(fs::exists(area));
  std::size_t kept = 0;
  for (auto& e : fs::directory_iterator(area)) kept += e.is_regular_file() && readFile(e.path().string()) == old;
  EXPECT_EQ(kept, 1u);
}

// --add-new on an area whose listing is not there yet makes its first
// listing of what it adds: no backup is made (an old one stays as it was),
// nothing joins the history, and a run with nothing to add makes none.
TEST(FirstListing, BatchMakesItOfTheFilesItAdds) {
  NightBoard board;
  board.file("NEWUP.TXT");
  board.file("QWFILES.BAK", "an old backup");
  std::string out;
  EXPECT_EQ(board.run("--batch 1", out), 1) << "without --add-new a missing listing is an error: " << out;
  EXPECT_NE(out.find("not processed: Error Opening: C:\\FILES\\dozidod.avo"), std::string::npos) << out;
  EXPECT_EQ(board.run("--batch 1 --add-new --dry-run", out), 0) << out;
  EXPECT_NE(out.find("+NEWUP.TXT "), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(board.root + "/FILES/dozidod.avo"));

  ASSERT_EQ(board.run("--batch 1 --add-new", out), 0) << out;
  EXPECT_NE(out.find("area 1 Games: 1 entry: 1 added\n  new listing, no backup\n  NEWUP.TXT: added\n"), std::string::npos)
      << out;
  std::string made = readFile(board.root + "/FILES/dozidod.avo");
  EXPECT_EQ(made.rfind("NEWUP.TXT ", 0), 0u) << made;
  EXPECT_EQ(readFile(board.backupPath()), "an old backup");
  EXPECT_EQ(board.generations(), 0u);
  EXPECT_EQ(board.filesInDownloadDirectory(), 3u) << "no temporary left";
  // The next run finds the listing there, as any other.
  ASSERT_EQ(board.run("--batch 1 --add-new", out), 0) << out;
  EXPECT_NE(out.find("unchanged, nothing written"), std::string::npos) << out;

  NightBoard empty;
  EXPECT_EQ(empty.run("--batch 1 --add-new", out), 0) << out;
  EXPECT_NE(out.find("area 1 Games: no entries\n  unchanged, nothing written\n"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(empty.root + "/FILES/dozidod.avo"));
}

TEST(FirstListing, FullScreenMakesItOfTheFilesF2Adds) {
  Board board;
  board.file("NEWUP.TXT");
  screenRun.settings.addNewFiles = true;
  screenRun.settings.historyDirectory = board.dir.path + "/history";
  scriptKeys({Key::F2});
  EXPECT_EQ(runPass(), -1);
  std::string made = readFile(board.listing());
  EXPECT_EQ(made.rfind("NEWUP.TXT ", 0), 0u) << made;
  EXPECT_FALSE(fs::exists(board.backup()));
  EXPECT_FALSE(fs::exists(board.dir.path + "/history"));
}
