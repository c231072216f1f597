/*
 * Builds a throwaway board on disk, runs the real binary on it through a shell and judges the run
 * by what it leaves: the listing's bytes, the report's text and the number of lines the fake unzip
 * has logged. The helpers lay out entry lines at the tool's fixed widths, so a whole listing can
 * be compared as one string. A board carries its listing and its unzip log from one run to the
 * next, so the order of runs within a test matters and an expected unzip count includes the
 * earlier runs on that board.
 */
#include <gtest/gtest.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <cstring>
#include <ctime>
#include <filesystem>

#include "tests/test_support.h"

// Batch runs that leave the sysop's work alone: --changed-only copies the
// entries whose file still has the listed size and date, without running an
// unpacker for them; --refresh-sizes gives entries kept for want of a
// description the file's size and date. Through the binary as cron runs it.

namespace fs = std::filesystem;

namespace {
// Every file of the board is dated 5 March 2024, noon local time.
constexpr const char* FileDate = "03-05-24";

// Sets the file's times, so that the date the binary must list is known in advance. ASSERT_EQ
// returns only from this function: when utimes fails the failure is recorded, but the calling test
// goes on with a file dated today.
void dateFile(const std::string& path) {
  struct tm local {};
  local.tm_year = 124;
  local.tm_mon = 2;
  local.tm_mday = 5;
  local.tm_hour = 12;
  // A negative value lets mktime work out whether daylight saving time holds; 0 would assert
  // standard time and could move the hour.
  local.tm_isdst = -1;
  struct timeval times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
  ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// Area 1 in C:\FILES\ with a fake unzip on PATH that counts its runs: it
// describes every archive except those whose name holds NODIZ.
struct ChangedBoard {
  // Declared ahead of root, which copies its path: members are initialised in the order of their
  // declaration.
  ScratchDir dir;
  std::string root = dir.path;
  ChangedBoard() {
    fs::create_directories(root + "/FILES");
    fs::create_directories(root + "/QW/DISPLAY");
    fs::create_directories(root + "/bin");
    // The log line is written before the archive's name is looked at, so failing runs count too.
    // The fifth argument is taken as the archive's path, which ties the script to the argument
    // order the binary uses. A name with NODIZ ends well but leaves no file, one with BROKEN exits
    // with 3, and GROWN.ZIP gets a FILE_ID.DIZ in the current directory reading "Fresh text of
    // GROWN.ZIP".
    writeFile(root + "/bin/unzip",
              "#!/bin/sh\necho run >> " + shq(root + "/unzip-runs") +
                  "\ncase \"$5\" in *NODIZ*) ;; *BROKEN*) exit 3 ;; *) echo \"Fresh text of $(basename \"$5\")\" > FILE_ID.DIZ ;; esac\n");
    fs::permissions(root + "/bin/unzip", fs::perms::owner_all);
    database(areaRecord("Games", "C:\\FILES\\"));
    // run() maps drive C to root, so the first line leads to the file that database() writes.
    writeFile(root + "/REZEVORI.CFG", "C:\\QW\\QWFAREA.DAT\r\nC:\\QW\\DISPLAY\\\r\nY\r\n");
  }
  void database(const std::string& records) const { writeFile(root + "/QW/QWFAREA.DAT", records); }
  // The content is filler, as only the size counts. The date is set after the write, which would
  // otherwise leave the present time. A name may start with ../ to reach a directory beside FILES;
  // the tests create that directory first.
  void file(const std::string& name, std::size_t bytes) {
    writeFile(root + "/FILES/" + name, std::string(bytes, 'x'));
    dateFile(root + "/FILES/" + name);
  }
  std::string listingPath() const { return root + "/FILES/DOZIDOD.AVO"; }
  std::string listing() const { return readFile(listingPath()); }
  // The log appears with the first unzip run, so a missing file means 0. The result is the total
  // since the board was made.
  int unzipRuns() const {
    std::string runs = fs::exists(root + "/unzip-runs") ? readFile(root + "/unzip-runs") : "";
    return static_cast<int>(std::count(runs.begin(), runs.end(), '\n'));
  }
  // The binary's status; its standard output and error in `out`.
  int run(const std::string& options, std::string& out) const {
    std::string file = root + "/out.txt";
    // The fake unzip's directory leads PATH, so it wins over an installed one. options stays
    // unquoted so that the shell splits it into words, and 2>&1 follows the redirection so that
    // errors land in the same file. Input from /dev/null keeps a prompt from hanging the test.
    std::string command = "cd " + shq(root) + " && env REZEVORI_DRIVES=" + shq("C=" + root) +
                          " PATH=" + shq(root + "/bin:/usr/bin:/bin") + " " + shq(rezevoriBinary()) + " " + options +
                          " >" + shq(file) + " 2>&1 </dev/null";
    int raw = std::system(command.c_str());
    out = readFile(file);
    // std::system returns a wait status, in which exit code 2 stands as 512 on Linux, hence the
    // macros. A shell that did not exit normally gives -1, which no test expects.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
};

// An entry line laid out by `format` from a name, a size and a date.
std::string laidOut(const char* format, const std::string& name, const std::string& size, const std::string& date) {
  char text[256];
  // The format must hold exactly three %s fields, in the order name, size, date. snprintf would
  // cut a line at 255 characters, far beyond the entries built here.
  std::snprintf(text, sizeof text, format, name.c_str(), size.c_str(), date.c_str());
  return text;
}

// The fixed columns as the tool writes them, with the board's date.
std::string columns(const std::string& name, const std::string& size) {
  // Twelve for the name, nine for the size flush right, two blanks, eight for the date and two
  // blanks make 33 characters before the text. EDITED.ZIP with 1,500 thus has two blanks of name
  // padding and four of size padding in between.
  return laidOut("%-12s%9s  %s  ", name, size, FileDate);
}
}  // namespace

TEST(ChangedOnly, CopiesEntriesWhoseFileIsAsListedAndUnpacksOnlyTheOthers) {
  // The listing must not depend on the number of jobs. Each round has a new board, so the unzip
  // count starts at 0 again.
  for (const char* jobs : {"--jobs 1", "--jobs 4"}) {
    SCOPED_TRACE(jobs);
    ChangedBoard board;
    board.file("EDITED.ZIP", 1500);
    board.file("GROWN.ZIP", 2500);
    board.file("LOWER.ZIP", 300);
    board.file("NOTE.TXT", 42);
    // A hand-edited description, a name in lower case, a text file: all as
    // listed. GROWN.ZIP was replaced by a larger upload; GONE.ZIP is gone.
    const std::string edited = columns("EDITED.ZIP", "1,500") + "Checked 12/24 by the sysop\r\n\x02Second line\r\n";
    // The file on disk is LOWER.ZIP: the match ignores case, and the entry keeps its spelling.
    // Sizes below a thousand carry a leading 0 group, so 300 bytes are written 0,300.
    const std::string lower = columns("lower.zip", "0,300") + "Lower case name\r\n";
    const std::string note = columns("NOTE.TXT", "0,042") + "A note\r\n";
    const std::string gone = "GONE.ZIP      1,000  01-01-90  Gone\r\n";
    // A line that starts with a blank belongs to no entry, and one that starts with \x02 continues
    // the entry above it. In a C++ literal \x02 also swallows hex digits that follow, so a
    // continuation text beginning with A to F would need a split literal.
    writeFile(board.listingPath(), " Games of the board\r\n" + edited + columns("GROWN.ZIP", "1,000") +
                                       "Old text\r\n\x02Old second line\r\n" + lower + note + gone);
    std::string out;
    ASSERT_EQ(board.run("--batch 1 --changed-only --quiet " + std::string(jobs), out), 0) << out;
    EXPECT_EQ(board.listing(), " Games of the board\r\n" + edited + columns("GROWN.ZIP", "2,500") +
                                   "Fresh text of GROWN.ZIP\r\n" + lower + note + gone);
    EXPECT_EQ(board.unzipRuns(), 1) << "only the archive that changed is unpacked";
    EXPECT_NE(out.find("area 1 Games: 5 entries: 1 changed, 3 unchanged, 1 missing kept\n"), std::string::npos) << out;

    // The next run finds nothing changed and unpacks nothing.
    const std::string after = board.listing();
    ASSERT_EQ(board.run("--batch 1 --changed-only " + std::string(jobs), out), 0) << out;
    EXPECT_EQ(board.listing(), after);
    EXPECT_EQ(board.unzipRuns(), 1);
    EXPECT_NE(out.find("area 1 Games: 5 entries: 4 unchanged, 1 missing kept\n"), std::string::npos) << out;
    ASSERT_EQ(board.run("--batch 1 --changed-only --quiet --dry-run " + std::string(jobs), out), 0) << out;
    EXPECT_EQ(out.find("@@"), std::string::npos) << "a dry run shows no change: " << out;
    EXPECT_EQ(board.unzipRuns(), 1);
  }
}

// The full run must write columns that --changed-only then accepts for every entry; a single blank
// out of place would show up as another unpacking.
TEST(ChangedOnly, AfterAFullRunNothingChangesAndNothingIsUnpacked) {
  ChangedBoard board;
  std::string listing = " Games\r\n";
  for (int i = 0; i < 12; ++i) {
    std::string name = "GAME" + std::to_string(i) + ".ZIP";
    board.file(name, 100 + static_cast<std::size_t>(i));
    listing += name + "  1 01-01-90  Old text\r\n";
  }
  writeFile(board.listingPath(), listing);
  std::string out;
  ASSERT_EQ(board.run("--batch 1 --quiet --jobs 3", out), 0) << out;
  ASSERT_EQ(board.unzipRuns(), 12);
  const std::string full = board.listing();
  ASSERT_NE(full, listing);
  ASSERT_EQ(board.run("--batch 1 --jobs 3 --changed-only", out), 0) << out;
  EXPECT_EQ(board.listing(), full);
  EXPECT_EQ(board.unzipRuns(), 12);
  // The listing is the same file: a run that changed nothing wrote nothing.
  EXPECT_NE(out.find("area 1 Games: 12 entries: 12 unchanged\n  unchanged, nothing written\n"), std::string::npos) << out;
}

TEST(ChangedOnly, DatesAndSizesComparedAsTheColumnsWriteThem) {
  // Entry lines for NOTE.ZIP (42 bytes, dated FileDate) and whether they
  // count as unchanged.
  struct Case {
    const char* what;
    std::string line;
    bool unchanged;
  };
  // The comparison is one of text and place, not of values: 42 equals 0,042 as a number but not as
  // written, and a name padded to 11 moves size and date out of their columns. A 5 right behind
  // the date makes 03-05-245, which must not pass for 03-05-24. The letter case of the name makes
  // no difference, nor does an absent text.
  const Case cases[] = {
      {"as written", columns("NOTE.ZIP", "0,042") + "Text", true},
      {"in lower case", columns("note.zip", "0,042") + "Text", true},
      {"nothing after the date", laidOut("%-12s%9s  %s", "NOTE.ZIP", "0,042", FileDate), true},
      {"another day", laidOut("%-12s%9s  %s  Text", "NOTE.ZIP", "0,042", "03-06-24"), false},
      {"another size", laidOut("%-12s%9s  %s  Text", "NOTE.ZIP", "0,043", FileDate), false},
      {"the size without its leading group", laidOut("%-12s%9s  %s  Text", "NOTE.ZIP", "42", FileDate), false},
      {"the columns one to the left", laidOut("%-11s%9s  %s  Text", "NOTE.ZIP", "0,042", FileDate), false},
      {"more digits after the date", laidOut("%-12s%9s  %s5 Text", "NOTE.ZIP", "0,042", FileDate), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChangedBoard board;
    board.file("NOTE.ZIP", 42);
    writeFile(board.listingPath(), c.line + "\r\n");
    std::string out;
    ASSERT_EQ(board.run("--batch 1 --changed-only --quiet", out), 0) << out;
    EXPECT_EQ(board.listing(), c.unchanged ? c.line + "\r\n" : columns("NOTE.ZIP", "0,042") + "Fresh text of NOTE.ZIP\r\n");
    EXPECT_EQ(board.unzipRuns(), c.unchanged ? 0 : 1);
  }
}

// Each case runs on two boards, with the option and without, as only the option may touch a kept
// entry. Columns are replaced where the old line has the tool's layout; otherwise the entry stays
// byte for byte and the report names it.
TEST(RefreshSizes, KeptEntriesGetTheFilesSizeAndDateAndKeepTheirText) {
  struct Case {
    const char* what;
    std::string file;
    std::size_t bytes;
    std::string old;       // the entry, CR LF line ends
    std::string expected;  // what --refresh-sizes makes of it
    bool named;            // named in the report as kept for its columns
  };
  // The thirteen characters of 1,000,000,000 overflow the nine columns and push the date four to
  // the right, yet the line is still recognised. BIGNAME1.TXT fills its twelve columns, so name
  // and size touch: BIGNAME1.TXT10,000,000,000. Refused are hand-typed columns, one blank after
  // the date in place of two, eight characters that form no date, and a size ending one column
  // early although the date is in place. A line without text, which --changed-only accepts, is
  // refused here as well.
  const Case cases[] = {
      {"a text file, continuation lines kept", "MSX099B1.TXT", 107069,
       laidOut("%-12s%9s  %s  MSX music disk\r\n\x02Uploaded By: SYSOP\r\n", "MSX099B1.TXT", "100,000", "01-01-90"),
       columns("MSX099B1.TXT", "107,069") + "MSX music disk\r\n\x02Uploaded By: SYSOP\r\n", false},
      {"a name in lower case is upper-cased, glyphs and blanks kept", "low.txt", 5,
       laidOut("%-12s%9s  %s  \xB0\xB1 glyphs  \r\n", "low.txt", "0,001", "12-31-99"),
       columns("LOW.TXT", "0,005") + "\xB0\xB1 glyphs  \r\n", false},
      {"an archive without a description", "NODIZ.ZIP", 2000,
       laidOut("%-12s%9s  %s  Kept text\r\n", "NODIZ.ZIP", "1,000", "01-01-90"),
       columns("NODIZ.ZIP", "2,000") + "Kept text\r\n", false},
      {"an old size longer than nine", "HUGE.TXT", 77,
       laidOut("%-12s%9s  %s  Was big\r\n", "HUGE.TXT", "1,000,000,000", "01-01-90"),
       columns("HUGE.TXT", "0,077") + "Was big\r\n", false},
      {"a twelve-letter name and a long size", "BIGNAME1.TXT", 3,
       laidOut("%-12s%9s  %s  Long\r\n", "BIGNAME1.TXT", "10,000,000,000", "01-01-90"),
       columns("BIGNAME1.TXT", "0,003") + "Long\r\n", false},
      {"already right", "SAME.TXT", 42, columns("SAME.TXT", "0,042") + "Same\r\n",
       columns("SAME.TXT", "0,042") + "Same\r\n", false},
      {"columns typed by hand", "HAND.TXT", 9, "HAND.TXT  1 2 3 Typed\r\n", "HAND.TXT  1 2 3 Typed\r\n", true},
      {"one blank after the date", "ONE.TXT", 9, laidOut("%-12s%9s  %s Text\r\n", "ONE.TXT", "0,001", "01-01-90"),
       laidOut("%-12s%9s  %s Text\r\n", "ONE.TXT", "0,001", "01-01-90"), true},
      {"a date that is not one", "WORD.TXT", 9, laidOut("%-12s%9s  %s  Text\r\n", "WORD.TXT", "0,001", "January!"),
       laidOut("%-12s%9s  %s  Text\r\n", "WORD.TXT", "0,001", "January!"), true},
      {"the size one column left", "LEFT.TXT", 9, laidOut("%-12s%8s   %s  Text\r\n", "LEFT.TXT", "0,001", "01-01-90"),
       laidOut("%-12s%8s   %s  Text\r\n", "LEFT.TXT", "0,001", "01-01-90"), true},
      {"nothing after the date", "BARE.TXT", 9, laidOut("%-12s%9s  %s\r\n", "BARE.TXT", "0,001", "01-01-90"),
       laidOut("%-12s%9s  %s\r\n", "BARE.TXT", "0,001", "01-01-90"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChangedBoard board;
    board.file(c.file, c.bytes);
    writeFile(board.listingPath(), " Header\r\n" + c.old + "GONE.TXT  1 2 3 gone\r\n");
    std::string out;
    ASSERT_EQ(board.run("--batch 1 --refresh-sizes", out), 0) << out;
    EXPECT_EQ(board.listing(), " Header\r\n" + c.expected + "GONE.TXT  1 2 3 gone\r\n");
    std::string upper = c.file;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string named = "  " + upper + ": size and date columns not as this tool writes them, entry kept as it stood\n";
    EXPECT_EQ(out.find(named) != std::string::npos, c.named) << out;
    // An entry refused for its columns counts as unchanged, just like one that was right already.
    const char* counts = c.expected != c.old ? "2 entries: 1 changed, 1 missing kept\n" : "2 entries: 1 unchanged, 1 missing kept\n";
    EXPECT_NE(out.find(std::string("area 1 Games: ") + counts), std::string::npos) << out;

    // Without the option the same listing stays as it was.
    ChangedBoard plain;
    plain.file(c.file, c.bytes);
    writeFile(plain.listingPath(), " Header\r\n" + c.old);
    ASSERT_EQ(plain.run("--batch 1", out), 0) << out;
    EXPECT_EQ(plain.listing(), " Header\r\n" + c.old);
    EXPECT_NE(out.find("area 1 Games: 1 entry: 1 unchanged\n  unchanged, nothing written\n"), std::string::npos) << out;
  }
}

// An archive without a description stays listed at its old size unless --refresh-sizes rewrites
// it, so --changed-only alone would unpack it on every run. Together the two options must settle
// after one run.
TEST(RefreshSizes, WithChangedOnlyTheNextRunUnpacksNothing) {
  ChangedBoard board;
  board.file("NODIZ1.ZIP", 1200);
  board.file("DIZ.ZIP", 1300);
  board.file("READ.ME", 1400);
  const std::string old = laidOut("%-12s%9s  %s  No description inside\r\n", "NODIZ1.ZIP", "1,000", "01-01-90") +
                          laidOut("%-12s%9s  %s  Old\r\n", "DIZ.ZIP", "1,000", "01-01-90") +
                          laidOut("%-12s%9s  %s  Read me\r\n", "READ.ME", "1,000", "01-01-90");
  writeFile(board.listingPath(), old);
  std::string out;
  ASSERT_EQ(board.run("--batch 1 --quiet --changed-only --refresh-sizes --jobs 2", out), 0) << out;
  EXPECT_EQ(board.listing(), columns("NODIZ1.ZIP", "1,200") + "No description inside\r\n" +
                                 columns("DIZ.ZIP", "1,300") + "Fresh text of DIZ.ZIP\r\n" +
                                 columns("READ.ME", "1,400") + "Read me\r\n");
  // NODIZ1.ZIP and DIZ.ZIP; READ.ME is no archive and starts no unpacker.
  EXPECT_EQ(board.unzipRuns(), 2);
  EXPECT_NE(out.find("area 1 Games: 3 entries: 3 changed\n"), std::string::npos) << out;
  const std::string after = board.listing();
  ASSERT_EQ(board.run("--batch 1 --changed-only --refresh-sizes --jobs 2", out), 0) << out;
  EXPECT_EQ(board.listing(), after);
  EXPECT_EQ(board.unzipRuns(), 2) << "no unpacker for entries that hold their file's facts";
  EXPECT_NE(out.find("area 1 Games: 3 entries: 3 unchanged\n"), std::string::npos) << out;
}

TEST(ChangedOnly, NewOptionsNeedTheBatch) {
  ChangedBoard board;
  for (const char* option : {"--changed-only", "--refresh-sizes"}) {
    std::string out;
    EXPECT_EQ(board.run(option, out), 2) << out;
    EXPECT_NE(out.find(std::string(option) + " works only with --batch"), std::string::npos) << out;
    // With --batch present the option itself is in order, so the refusal must be about its value.
    EXPECT_EQ(board.run(std::string(option) + "=1 --batch 1", out), 2) << out;
    EXPECT_NE(out.find(std::string(option) + " takes no value"), std::string::npos) << out;
  }
}

TEST(ChangedOnly, WorksWithTheOtherBatchOptions) {
  ChangedBoard board;
  board.file("EDITED.ZIP", 1500);
  board.file("NEW.ZIP", 700);
  board.file("OLD.TXT", 10);
  const std::string edited = columns("EDITED.ZIP", "1,500") + "Checked 12/24\r\n";
  const std::string old = edited + laidOut("%-12s%9s  %s  Old note\r\n", "OLD.TXT", "0,001", "01-01-90") +
                          "GONE.ZIP  1 2 3 Gone\r\n";
  writeFile(board.listingPath(), old);
  const std::string options = "--batch 1 --quiet --changed-only --refresh-sizes --add-new --remove-missing --jobs 2";
  std::string out;
  ASSERT_EQ(board.run(options + " --dry-run", out), 0) << out;
  EXPECT_EQ(board.listing(), old);
  // In a unified diff a leading blank marks context, - a line taken out and + one put in. The diff
  // lines end in a bare newline, without the CR of the listing.
  EXPECT_NE(out.find("\n " + columns("EDITED.ZIP", "1,500") + "Checked 12/24\n"), std::string::npos)
      << "an entry as listed is at most context: " << out;
  EXPECT_NE(out.find("\n-" + laidOut("%-12s%9s  %s  Old note\n", "OLD.TXT", "0,001", "01-01-90")), std::string::npos)
      << out;
  EXPECT_NE(out.find("\n+" + columns("OLD.TXT", "0,010") + "Old note\n"), std::string::npos) << out;
  EXPECT_NE(out.find("-GONE.ZIP  1 2 3 Gone\n"), std::string::npos) << out;
  EXPECT_NE(out.find("+" + columns("NEW.ZIP", "0,700") + "Fresh text of NEW.ZIP\n"), std::string::npos) << out;
  EXPECT_EQ(board.unzipRuns(), 1) << "only the new archive is unpacked";

  ASSERT_EQ(board.run(options, out), 0) << out;
  EXPECT_EQ(board.listing(), edited + columns("OLD.TXT", "0,010") + "Old note\r\n" + columns("NEW.ZIP", "0,700") +
                                 "Fresh text of NEW.ZIP\r\n");
  // One from the dry run, which has to unpack NEW.ZIP to show the text it would add, and one from
  // this run.
  EXPECT_EQ(board.unzipRuns(), 2);
}

TEST(BatchSummary, DryRunStatPrintsTheSummariesOnly) {
  ChangedBoard board;
  board.file("NEW.ZIP", 700);
  writeFile(board.listingPath(), "NEW.ZIP  1 2 3 Old\r\nGONE.ZIP  1 2 3 Gone\r\n");
  std::string full, stat;
  ASSERT_EQ(board.run("--batch 1 --quiet --remove-missing --dry-run", full), 0) << full;
  ASSERT_EQ(board.run("--batch 1 --quiet --remove-missing --dry-run --stat", stat), 0) << stat;
  EXPECT_NE(full.find("\n--- "), std::string::npos) << full;
  EXPECT_EQ(stat.find("@@"), std::string::npos) << stat;
  EXPECT_EQ(stat.find("--- "), std::string::npos) << stat;
  // Everything but the diff is what the full dry run says (the run's time aside).
  std::string summary = full.substr(0, full.find("\n--- ") + 1);
  EXPECT_EQ(stat.substr(0, summary.size()), summary);
  EXPECT_EQ(board.run("--batch 1 --stat", stat), 2);
  EXPECT_NE(stat.find("--stat works only with --dry-run"), std::string::npos) << stat;
}

TEST(BatchSummary, SaysWhatHappenedToEveryEntryInLinesOfEighty) {
  ChangedBoard board;
  const std::string longName = "Utilities, Tools and Programs for Sysops";  // 40 characters, as the database holds
  board.database(areaRecord(longName, "C:\\FILES\\") + areaRecord("Small", "C:\\SMALL\\") +
                 areaRecord(longName, "C:\\BUSY\\"));
  board.file("SAME.TXT", 42);
  board.file("STALE.ZIP", 100);
  board.file("NEWFILE.ZIP", 100);
  board.file("MUCH-TOO-LONG-NAME.TXT", 1);
  writeFile(board.listingPath(),
            columns("SAME.TXT", "0,042") + "Same\r\n" + "STALE.ZIP  1 2 3 Old\r\n" + "GONE1.ZIP  1 2 3 x\r\n");
  fs::create_directories(board.root + "/SMALL");
  board.file("../SMALL/ONE.ZIP", 7);
  writeFile(board.root + "/SMALL/DOZIDOD.AVO", "ONE.ZIP  1 2 3 One\r\n");
  // Every kind at once, in numbers that leave no room for the name.
  fs::create_directories(board.root + "/BUSY");
  std::string busy;
  // Twelve files of each kind; NEW stays out of the listing and is there to be added. SAME gets
  // right columns, the others hand-typed ones, and the fake unzip fails for BROKEN.
  for (const std::string kind : {"NEW", "SAME", "STALE", "BROKEN"})
    for (int i = 0; i < 12; ++i) {
      std::string file = kind + std::to_string(i) + (kind == "SAME" ? ".TXT" : ".ZIP");
      board.file("../BUSY/" + file, 9);
      if (kind != "NEW") busy += (kind == "SAME" ? columns(file, "0,009") : file + "  1 2 3 ") + "Text\r\n";
    }
  // Each round adds an entry without a file and a bare line with the listing's own name, which is
  // skipped. With the 36 listed files and the 12 to be added this makes 36 + 11 + 12 = 59 entries.
  for (int i = 0; i < 11; ++i) busy += "GONE" + std::to_string(i) + ".ZIP  1 2 3 x\r\nDOZIDOD.AVO\r\n";
  writeFile(board.root + "/BUSY/DOZIDOD.AVO", busy);
  std::string out;
  ASSERT_EQ(board.run("--batch all --quiet --add-new --jobs 2", out), 0) << out;
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(out.substr(at, end - at));
  // Each file named: 3 of area 1, 1 of area 2, 12 changed, 12 damaged and
  // 12 added of area 3.
  ASSERT_EQ(lines.size(), 49u) << out;
  // Besides the 40 named files there are 9 lines: three summaries, one of them on two lines, three
  // backups and a total on two lines.
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
  const std::string counts = ": 4 entries: 1 changed, 1 unchanged, 1 missing kept, 1 added";
  // The name gives way to the counts: 80 less 7 for the prefix, 60 for the counts and 3 for the
  // dots leaves 10 characters of it, "Utilities,".
  EXPECT_EQ(lines[0], "area 1 " + longName.substr(0, 80 - 7 - counts.size() - 3) + "..." + counts);
  EXPECT_EQ(lines[0].size(), 80u);
  EXPECT_EQ(lines[1], "  backup C:\\FILES\\qwfiles.bak");
  EXPECT_EQ(lines[2], "  STALE.ZIP: changed");
  EXPECT_EQ(lines[3], "  NEWFILE.ZIP: added");
  EXPECT_EQ(lines[4], "  MUCH-TOO-LONG-NAME.TXT: not added, the name cannot stand in a listing");
  EXPECT_EQ(lines[5], "area 2 Small: 1 entry: 1 changed");
  EXPECT_EQ(lines[6], "  backup C:\\SMALL\\qwfiles.bak");
  EXPECT_EQ(lines[7], "  ONE.ZIP: changed");
  // The counts need a second line anyway: the name stays whole.
  EXPECT_EQ(lines[8], "area 3 " + longName + ": 59 entries: 12 changed,");
  EXPECT_EQ(lines[9], "    12 unchanged, 12 not read, 11 missing kept, 12 added, 11 lines skipped");
  EXPECT_EQ(lines[10], "  backup C:\\BUSY\\qwfiles.bak");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "  STALE0.ZIP: changed"), 1) << out;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "  BROKEN0.ZIP: archive damaged, old entry kept"), 1) << out;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "  NEW11.ZIP: added"), 1) << out;
  // Sums over the areas: 4 + 1 + 59 = 64 entries, 1 + 1 + 12 = 14 changed, 1 + 12 = 13 unchanged,
  // 1 + 11 = 12 missing and 1 + 12 = 13 added.
  EXPECT_EQ(lines[47], "total: 3 areas, 64 entries: 14 changed, 13 unchanged, 12 not read,");
  // rfind with position 0 tests only the start of the line. The elapsed time behind it differs
  // from run to run, so just its unit is checked.
  EXPECT_EQ(lines[48].rfind("    12 missing kept, 13 added; ", 0), 0u) << out;
  EXPECT_EQ(lines[48].substr(lines[48].size() - 2), " s");

  // --names failures: only what went wrong is named.
  ASSERT_EQ(board.run("--batch 3 --names failures --dry-run --stat", out), 0) << out;
  EXPECT_EQ(out.find(": changed"), std::string::npos) << out;
  EXPECT_EQ(out.find(": added"), std::string::npos) << out;
  EXPECT_NE(out.find("  BROKEN0.ZIP: archive damaged, old entry kept"), std::string::npos) << out;
}
