/*
 * Sets up a small board, often damages it by hand, runs the binary and checks the exit status
 * together with the report and the bytes on disk, since a refusal has to be said and must also
 * leave the listing as it was. Runs within one test build on each other: listing, backup and
 * history carry over, so their order matters. Where a second run is needed, the test process
 * itself plays the living one and a finished child the dead one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/run_lock.h"
#include "tests/cron_board.h"
#include "tests/test_support.h"

// Unattended runs that cannot empty an area: an unreachable download
// directory, the removal cap, one run per listing, what a killed run left,
// failures named, and the history of replaced listings; all through the
// binary as cron runs it.

namespace fs = std::filesystem;


TEST(UnattendedRuns, UnreachableDownloadDirectoryIsNeverProcessed) {
  CronBoard board;
  board.make(3, 3);
  std::string out;
  // Drive D is not mapped: every file of the disc would count as missing.
  EXPECT_EQ(board.run("--batch 2 --remove-missing --max-remove 100%", out), 1) << out;
  // --max-remove 100% lifts the removal cap, so only the unmapped drive can be what stops this
  // run. Without that stop the entry for DISC.ZIP would go.
  EXPECT_NE(out.find("area 2 Disc: not processed: download directory D:\\DISC\\ not found (drive D is not mapped)"),
            std::string::npos)
      << out;
  EXPECT_EQ(readFile(board.root + "/QW/DISPLAY/QWFILES.2"), "DISC.ZIP  1 01-01-90  On the disc\r\n");
  EXPECT_FALSE(fs::exists(board.root + "/QW/DISPLAY/qwf2.bak"));
  // A download directory that is gone gives the system's reason.
  const std::string before = board.listing();
  fs::rename(board.root + "/FILES", board.root + "/ELSEWHERE");
  fs::create_directories(board.root + "/FILES");
  fs::rename(board.root + "/ELSEWHERE/DOZIDOD.AVO", board.root + "/FILES/DOZIDOD.AVO");
  fs::remove_all(board.root + "/FILES");
  // A plain file in the directory's place makes the lookup of FILES/ fail with "Not a directory",
  // and that text has to reach the report. The listing went with the old directory, so only status
  // and message are checked.
  writeFile(board.root + "/FILES", "a file, not a directory");
  EXPECT_EQ(board.run("--batch 1 --remove-missing", out), 1) << out;
  EXPECT_NE(out.find("area 1 Games: not processed: download directory C:\\FILES\\ not found (" + board.root +
                     "/FILES/: Not a directory)"),
            std::string::npos)
      << out;
}

TEST(UnattendedRuns, RemovalIsCapped) {
  struct Case {
    int entries, present;
    const char* options;
    int status;
    const char* says;
  };
  // Without an option an area of more than ten entries may lose half but not more: 6 missing of 12
  // pass and 7 do not, 5 of 11 pass and 6 do not. Up to ten entries the whole area may go. A given
  // limit holds for small areas too and is the highest number allowed, so 7 lets 7 go and 6 does
  // not; 50% of 12 is 6 and refuses 7. A dry run is refused like a real one.
  const Case cases[] = {
      {12, 5, "", 1, "not processed: 7 of 12 entries are missing; --max-remove 100% to remove them"},
      {12, 5, "--dry-run", 1, "not processed: 7 of 12 entries are missing; --max-remove 100% to remove them"},
      {12, 6, "", 0, "6 missing removed"},
      {12, 5, "--max-remove 100%", 0, "7 missing removed"},
      {12, 5, "--max-remove 7", 0, "7 missing removed"},
      {12, 5, "--max-remove 6", 1, "7 of 12 entries are missing"},
      {12, 5, "--max-remove 50%", 1, "7 of 12 entries are missing"},
      {5, 0, "", 0, "5 missing removed"},  // a small area: no cap unless one is given
      {5, 0, "--max-remove 4", 1, "5 of 5 entries are missing"},
      {10, 0, "", 0, "10 missing removed"},  // ten entries are still a small area
      {11, 5, "", 1, "not processed: 6 of 11 entries are missing; --max-remove 100% to remove them"},
      {11, 6, "", 0, "5 missing removed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.entries) + " " + std::to_string(c.present) + " " + c.options);
    CronBoard board;
    board.make(c.entries, c.present);
    const std::string before = board.listing();
    std::string out;
    EXPECT_EQ(board.run(std::string("--batch 1 --quiet --remove-missing ") + c.options, out), c.status) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    // A refusal comes before the first write, so there is neither a backup nor a history beside
    // the unchanged listing.
    if (c.status == 1) {
      EXPECT_EQ(board.listing(), before);
      EXPECT_FALSE(fs::exists(board.root + "/FILES/qwfiles.bak")) << "nothing is touched";
      EXPECT_FALSE(fs::exists(board.root + "/history"));
    } else if (std::string(c.options) != "--dry-run") {
      // The files present are the first ones, numbered from 0, so the last entry is a missing one:
      // FILE11.TXT of 12.
      EXPECT_NE(out.find("  FILE" + std::to_string(c.entries - 1) + ".TXT: missing, removed\n"), std::string::npos)
          << "every removed entry is named";
    }
  }
}

// The run's last line adds up every area's counts, removed entries too.
TEST(UnattendedRuns, TheRunsTotalCountsRemovedEntries) {
  CronBoard board;
  board.make(4, 2);
  fs::create_directories(board.root + "/MORE");
  writeFile(board.root + "/MORE/KEPT.TXT", "text");
  writeFile(board.root + "/MORE/DOZIDOD.AVO",
            "KEPT.TXT  1 01-01-90  Here\r\nGONE1.TXT  1 01-01-90  Gone\r\nGONE2.TXT  1 01-01-90  Gone\r\n");
  writeFile(board.root + "/QW/QWFAREA.DAT", areaRecord("Games", "C:\\FILES\\") + areaRecord("More", "C:\\MORE\\"));
  std::string out;
  ASSERT_EQ(board.run("--batch all --remove-missing", out), 0) << out;
  EXPECT_NE(out.find("area 1 Games: 4 entries: 2 unchanged, 2 missing removed\n"), std::string::npos) << out;
  EXPECT_NE(out.find("area 2 More: 3 entries: 1 unchanged, 2 missing removed\n"), std::string::npos) << out;
  // The last match is taken, and the text is cut at the semicolon because the elapsed time follows
  // it. The sums are 4 + 3 entries, 2 + 1 unchanged and 2 + 2 removed.
  std::size_t total = out.rfind("total: ");
  ASSERT_NE(total, std::string::npos) << out;
  EXPECT_EQ(out.substr(total, out.find(';', total) - total), "total: 2 areas, 7 entries: 3 unchanged, 4 missing removed")
      << out;
}

TEST(UnattendedRuns, OneRunPerListing) {
  CronBoard board;
  board.make(3, 3);
  // The test has to take the lock under the path the binary arrives at, so links in the scratch
  // path are resolved first; two spellings of one listing could otherwise mean two locks.
  char resolved[4096];
  ASSERT_NE(realpath((board.root + "/FILES/DOZIDOD.AVO").c_str(), resolved), nullptr);
  LockAttempt held = takeListingLock(resolved, LockWait{});
  ASSERT_EQ(held.end, LockEnd::Taken) << held.error;
  const std::string before = board.listing();
  std::string out;
  EXPECT_EQ(board.run("--batch 1 --quiet", out), 1);
  EXPECT_NE(out.find("area 1 Games: skipped: being processed by the run with pid " + std::to_string(getpid())),
            std::string::npos)
      << out;
  EXPECT_EQ(board.listing(), before);
  EXPECT_EQ(board.run("--batch 1 --quiet --dry-run", out), 0) << "a dry run takes no lock: " << out;

  // --wait waits for the other run to let go.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    releaseListingLock(held.fd);
  });
  // The clock starts after the thread, whose sleep may have begun already; 350 instead of 400
  // milliseconds below allows for that. The lower bound shows that the run did wait and did not
  // just find the lock free.
  auto start = std::chrono::steady_clock::now();
  // EXPECT, not ASSERT: leaving the test before join would destroy a joinable thread, which ends
  // the whole program.
  EXPECT_EQ(board.run("--batch 1 --wait", out), 0) << out;
  release.join();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(350));
  EXPECT_NE(out.find("area 1 Games: 3 entries"), std::string::npos) << out;
}

TEST(UnattendedRuns, WhatAKilledRunLeftIsCleared) {
  CronBoard board;
  board.make(3, 3);
  // Yields the pid of a process that has ended. _exit keeps the child from running the test
  // program's exit handlers, and waitpid is needed because an unreaped child still holds its pid.
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  // Leftovers carry the pid of their run in the name, for instance .rezevori-4321-0 and
  // DOZIDOD.AVO.4321.tmp, and the next run clears those whose process is gone.
  const std::string deadDir = ".rezevori-" + std::to_string(dead) + "-0";
  const std::string liveDir = ".rezevori-" + std::to_string(getpid()) + "-0";
  fs::create_directories(board.root + "/" + deadDir + "/inner");
  writeFile(board.root + "/" + deadDir + "/inner/FILE_ID.DIZ", "left");
  fs::create_directories(board.root + "/" + liveDir);
  fs::create_directories(board.root + "/keep");
  writeFile(board.root + "/keep/precious", "never removed");
  // Named like a dead run's directory but pointing at files that are no leftovers: the link stays,
  // and what it leads to must survive.
  fs::create_directory_symlink(board.root + "/keep", board.root + "/.rezevori-" + std::to_string(dead) + "-1");
  const std::string deadTemp = "DOZIDOD.AVO." + std::to_string(dead) + ".tmp";
  const std::string liveTemp = "DOZIDOD.AVO." + std::to_string(getpid()) + ".tmp";
  writeFile(board.root + "/FILES/" + deadTemp, "half a listing");
  writeFile(board.root + "/FILES/" + liveTemp, "a live run's listing");
  std::string out;
  EXPECT_EQ(board.run("--batch 1 --quiet", out), 0) << out;
  EXPECT_FALSE(fs::exists(board.root + "/" + deadDir));
  EXPECT_TRUE(fs::exists(board.root + "/" + liveDir)) << "a live run's directory stays";
  EXPECT_TRUE(fs::is_symlink(board.root + "/.rezevori-" + std::to_string(dead) + "-1")) << "a link is never followed";
  EXPECT_EQ(readFile(board.root + "/keep/precious"), "never removed");
  EXPECT_FALSE(fs::exists(board.root + "/FILES/" + deadTemp));
  EXPECT_EQ(readFile(board.root + "/FILES/" + liveTemp), "a live run's listing");
}

TEST(UnattendedRuns, FailuresAreNamed) {
  CronBoard board;
  board.make(2, 2);
  // The signature of a ZIP entry with nothing valid behind it, so that unzip has something to fail
  // on.
  writeFile(board.root + "/FILES/GAME.ZIP", "PK\x03\x04 not much of an archive");
  writeFile(board.root + "/FILES/DOZIDOD.AVO", board.listing() + "GAME.ZIP  1 01-01-90  A game\r\n");
  const std::string before = board.listing();
  std::string out;
  // cron's PATH without unzip: said once, the archive named, status 1.
  fs::create_directories(board.root + "/bin");
  // PATH is set to an empty directory. A missing unpacker gives status 1, whereas the damaged
  // archive further down leaves the status at 0.
  EXPECT_EQ(board.run("--batch 1 --quiet", out, "PATH=" + board.root + "/bin"), 1) << out;
  EXPECT_NE(out.find("rezevori: unzip not found on PATH; .ZIP descriptions are not read\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  GAME.ZIP: unzip not found, old entry kept\n"), std::string::npos) << out;
  EXPECT_NE(board.listing().find("GAME.ZIP  1 01-01-90  A game\r\n"), std::string::npos);
  // With unzip there, a damaged archive is named with its reason.
  EXPECT_EQ(board.run("--batch 1", out), 0) << out;
  EXPECT_NE(out.find("  GAME.ZIP: archive damaged, old entry kept\n"), std::string::npos) << out;
  // It lasts: a quiet run has nothing to say of it.
  EXPECT_EQ(board.run("--batch 1 --quiet", out), 0) << out;
  // cron mails whatever a job prints, so a lasting fault that changes nothing would otherwise
  // bring a message after every run.
  EXPECT_EQ(out, "");

  // The reason of a failed open, and the drive hint.
  writeFile(board.root + "/REZEVORI.CFG", "E:\\QW\\QWFAREA.DAT\r\nC:\\QW\\DISPLAY\\\r\nY\r\n");
  // The database path is the first line of the configuration. An unmapped drive has no host path
  // to show, so the message names the drive and the variable to set; a mapped one shows the host
  // path with the system's reason.
  EXPECT_EQ(board.run("--batch 1", out), 1);
  EXPECT_EQ(out, "rezevori: Error Opening E:\\QW\\QWFAREA.DAT!: drive E is not mapped (set REZEVORI_DRIVES, e.g. "
                 "E=/srv/bbs/e)\n");
  writeFile(board.root + "/REZEVORI.CFG", "C:\\QW\\NOWHERE.DAT\r\nC:\\QW\\DISPLAY\\\r\nY\r\n");
  EXPECT_EQ(board.run("--batch 1", out), 1);
  EXPECT_EQ(out, "rezevori: Error Opening C:\\QW\\NOWHERE.DAT!: " + board.root +
                     "/QW/NOWHERE.DAT: No such file or directory\n");
}

// Follows three listings: first has 3 entries, second is what remains once the missing one is
// removed, and third is second with a heading line and GONE.TXT added by hand. Each step starts
// from the state the previous one left, so the steps cannot be moved.
TEST(UnattendedRuns, HistoryAndRestore) {
  CronBoard board;
  board.make(3, 2);
  const std::string first = board.listing();
  std::string out;
  EXPECT_EQ(board.run("--history 1", out), 0);
  EXPECT_EQ(out, "area 1: C:\\FILES\\dozidod.avo (" + board.root +
                     "/FILES/DOZIDOD.AVO)\nno listings kept for area 1; --restore puts back the backup "
                     "C:\\FILES\\qwfiles.bak\n");
  ASSERT_EQ(board.run("--batch 1 --quiet --remove-missing", out), 0) << out;
  const std::string second = board.listing();
  ASSERT_NE(second, first);
  // A run that changes nothing leaves no generation; one that removes the
  // entry the sysop added for a file gone meanwhile does.
  const std::string gone = "GONE.TXT  1 01-01-90  Gone meanwhile\r\n";
  writeFile(board.root + "/FILES/DOZIDOD.AVO", second + " a line of the sysop's\r\n");
  ASSERT_EQ(board.run("--batch 1 --quiet", out), 0) << out;
  writeFile(board.root + "/FILES/DOZIDOD.AVO", second + " a line of the sysop's\r\n" + gone);
  const std::string third = board.listing();
  // Takes GONE.TXT out again and thereby puts third into the history as the second generation.
  ASSERT_EQ(board.run("--batch 1 --quiet --remove-missing", out), 0) << out;

  EXPECT_EQ(board.run("--history 1", out), 0);
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(out.substr(at, end - at));
  // One heading and two generations, the older one on top: first, then third. The sysop's line
  // starts with a blank and is not counted, so third has 3 entries as well.
  ASSERT_EQ(lines.size(), 3u) << out;
  EXPECT_EQ(lines[0], "area 1: C:\\FILES\\dozidod.avo (" + board.root + "/FILES/DOZIDOD.AVO)");
  EXPECT_NE(lines[1].find(" UTC ("), std::string::npos) << out;
  EXPECT_NE(lines[1].find(" local)  3 entries  " + std::to_string(first.size()) + " bytes"), std::string::npos) << out;
  EXPECT_NE(lines[2].find(" local)  3 entries  " + std::to_string(third.size()) + " bytes"), std::string::npos) << out;
  const std::string oldest = lines[1].substr(0, lines[1].find(' '));
  EXPECT_EQ(oldest, "1");

  // The newest by default; the listing it replaces joins the history.
  EXPECT_EQ(board.run("--restore 1", out), 0) << out;
  EXPECT_EQ(board.listing(), third);
  // Numbers run from the oldest, so 1 still means first although the restore just added a
  // generation.
  EXPECT_EQ(board.run("--restore 1 --when " + oldest, out), 0) << out;
  EXPECT_EQ(board.listing(), first);
  EXPECT_EQ(board.run("--restore 1 --when 1999-01-01T00:00:00", out), 1);
  EXPECT_NE(out.find("no listing kept at 1999-01-01T00:00:00"), std::string::npos) << out;
  EXPECT_EQ(board.run("--restore 1 --when 99", out), 1);
  EXPECT_NE(out.find("no listing kept at 99"), std::string::npos) << out;
  EXPECT_EQ(board.listing(), first);

  // A history that cannot be written is said, and the run fails; the
  // listing is replaced all the same.
  fs::rename(board.root + "/history", board.root + "/history.kept");
  // A plain file under the directory's name makes writes below history/ fail even for root, whom
  // permissions would not stop.
  writeFile(board.root + "/history", "not a directory");
  ASSERT_EQ(board.run("--batch 1 --quiet --remove-missing", out), 1) << out;
  EXPECT_NE(out.find("  history: the replaced listing could not be kept: " + board.root + "/history/"),
            std::string::npos)
      << out;
  EXPECT_EQ(board.listing(), second);
  fs::remove(board.root + "/history");
  fs::rename(board.root + "/history.kept", board.root + "/history");

  // --keep trims the oldest.
  writeFile(board.root + "/FILES/DOZIDOD.AVO", second + gone);
  ASSERT_EQ(board.run("--batch 1 --quiet --remove-missing --keep 2", out), 0) << out;
  EXPECT_EQ(board.run("--history 1", out), 0);
  // One heading and two kept listings. This --history was given no --keep, so the older ones are
  // gone from the disk and not just left out of the display.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;
}

// The last area has a history like any other; one past it is no area.
TEST(UnattendedRuns, HistoryOfTheLastArea) {
  CronBoard board;
  board.make(3, 3);
  fs::create_directories(board.root + "/MORE");
  writeFile(board.root + "/MORE/ONE.TXT", "text");
  writeFile(board.root + "/MORE/DOZIDOD.AVO", "ONE.TXT  1 01-01-90  One\r\nGONE.TXT  1 01-01-90  Gone\r\n");
  writeFile(board.root + "/QW/QWFAREA.DAT", areaRecord("Games", "C:\\FILES\\") + areaRecord("More", "C:\\MORE\\"));
  std::string out;
  ASSERT_EQ(board.run("--batch 2 --quiet --remove-missing", out), 0) << out;
  EXPECT_EQ(board.run("--history 2", out), 0) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << "the listing's line, the one listing kept: " << out;
  EXPECT_EQ(out.find("no listings kept"), std::string::npos) << out;
  // Area numbers run from 1 to 2 here; 3 is a mistake in the command and gives status 2, not the 1
  // of a failed run.
  EXPECT_EQ(board.run("--history 3", out), 2) << out;
  EXPECT_NE(out.find("area 3 does not exist: the board has 2 areas"), std::string::npos) << out;
}

// --when names a kept listing; with none kept there is nothing it can name,
// and the backup is not put back in its place.
TEST(UnattendedRuns, RestoreWhenOfAnEmptyHistoryPutsNothingBack) {
  CronBoard board;
  board.make(3, 2);
  std::string out;
  ASSERT_EQ(board.run("--batch 1 --quiet --remove-missing --keep 0", out), 0) << out;
  const std::string listing = board.listing();
  // --keep 0 stores no generation but still leaves the backup, so the restore would have something
  // to put back if it overlooked --when.
  ASSERT_TRUE(fs::exists(board.root + "/FILES/qwfiles.bak"));
  EXPECT_NE(board.run("--restore 1 --when 2020-01-01T00:00:00 --keep 0", out), 0) << out;
  EXPECT_EQ(board.listing(), listing);
  EXPECT_EQ(out.find("put back"), std::string::npos) << out;
}

TEST(UnattendedRuns, RestoreFromTheBackupWithoutHistory) {
  CronBoard board;
  board.make(3, 2);
  const std::string first = board.listing();
  std::string out;
  ASSERT_EQ(board.run("--batch 1 --quiet --remove-missing --keep 0", out), 0) << out;
  ASSERT_NE(board.listing(), first);
  EXPECT_EQ(board.run("--restore 1 --keep 0", out), 0) << out;
  EXPECT_EQ(board.listing(), first);
  EXPECT_NE(out.find("put back from the backup C:\\FILES\\qwfiles.bak"), std::string::npos) << out;
}

TEST(UnattendedRuns, OnlyABackupThisToolMadeWholeIsPutBack) {
  struct Case {
    const char* what;
    std::function<void(CronBoard&)> spoil;
    const char* options;
    int status;
    const char* says;
  };
  // The backup's hash lies under history/, even with --keep 0; removing that directory makes the
  // backup look like one of unknown origin. --force stands in for a missing hash but not for one
  // that differs, so a backup cut to 10 bytes stays refused.
  const Case cases[] = {
      {"whole", [](CronBoard&) {}, "", 0, "put back from the backup"},
      {"cut half way",
       [](CronBoard& b) { fs::resize_file(b.root + "/FILES/qwfiles.bak", fs::file_size(b.root + "/FILES/qwfiles.bak") / 2); },
       "", 1, "its hash differs"},
      {"cut, even with --force",
       [](CronBoard& b) { fs::resize_file(b.root + "/FILES/qwfiles.bak", 10); }, "--force", 1, "its hash differs"},
      {"made by the board", [](CronBoard& b) { fs::remove_all(b.root + "/history"); }, "", 1,
       "no hash is recorded for the backup C:\\FILES\\qwfiles.bak (made by the board or an older version), so it "
       "cannot be checked; --force puts it back as it is"},
      {"made by the board, with --force", [](CronBoard& b) { fs::remove_all(b.root + "/history"); }, "--force", 0,
       "put back from the backup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CronBoard board;
    board.make(3, 2);
    std::string out;
    ASSERT_EQ(board.run("--batch 1 --quiet --remove-missing --keep 0", out), 0) << out;
    const std::string before = board.listing();
    c.spoil(board);
    // Read after the spoiling, because a forced restore has to put back the file as it is now.
    const std::string backup = readFile(board.root + "/FILES/qwfiles.bak");
    EXPECT_EQ(board.run("--restore 1 --keep 0 " + std::string(c.options), out), c.status) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_EQ(board.listing(), c.status == 0 ? backup : before);
  }
}

// A description file the unpacker puts out but the run may not read (an
// archive made on Unix with its FILE_ID.DIZ at mode 000): the entry keeps
// the sysop's words, and the report says so.
TEST(UnattendedRuns, ADescriptionThatCannotBeOpenedKeepsTheOldEntry) {
  if (shellOutput("command -v zip && command -v unzip && command -v setpriv").empty()) GTEST_SKIP() << "zip, unzip or setpriv missing";
  CronBoard board;
  board.make(0, 0);
  const std::string entry = "LOCKED.ZIP  1 01-01-90  The sysop's own words\r\n";
  writeFile(board.root + "/FILES/DOZIDOD.AVO", " Games of the board\r\n" + entry);
  std::string text;
  for (int k = 0; k < 20; ++k) text += "From the archive\r\n";
  writeFile(board.root + "/FILE_ID.DIZ", text);
  // Set before packing, as zip stores the mode with the file and unzip applies it again.
  chmod((board.root + "/FILE_ID.DIZ").c_str(), 0);
  // unzip writes it back unreadable; bzip2 (text that compresses, or zip
  // stores it) is a method only unzip reads
  ASSERT_EQ(std::system(("cd " + shq(board.root) + " && zip -q -Z bzip2 FILES/LOCKED.ZIP FILE_ID.DIZ && rm -f FILE_ID.DIZ").c_str()), 0);
  // Root reads any file: the run goes as nobody, who owns the board.
  std::string as;
  if (geteuid() == 0) {
    // The run has to create files in the board, so the owner changes for the whole tree, while
    // --clear-groups takes away the groups root would hand down.
    ASSERT_EQ(std::system(("chown -R 65534:65534 " + shq(board.root)).c_str()), 0);
    as = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  }
  std::string out;
  // The status is left unchecked; the report has to name the archive and count the entry as not
  // read.
  board.run("--batch 1", out, "", as);
  EXPECT_NE(out.find("  LOCKED.ZIP: could not be opened, old entry kept"), std::string::npos) << out;
  EXPECT_NE(out.find("1 entry: 1 not read"), std::string::npos) << out;
  EXPECT_EQ(board.listing(), " Games of the board\r\n" + entry);
}
