/*
 * Runs one prepared download directory through a direct search for new files, a screen pass with
 * scripted keys and a batch pass. The screen and batch tests compare against the same expected
 * text, so both ways of running must write identical bytes. Each pass test sets its own add option
 * before the pass starts, and one leaves it alone to show that nothing changes.
 */
#include <gtest/gtest.h>

#include <utime.h>

#include <ctime>

#include "batch/batch_pass.h"
#include "tests/filelist_board.h"

// New uploads: files of the download directory that no listing of an area
// with that directory names are appended, in name order, as regenerated
// entries; everything else in the directory is left alone.

namespace fs = std::filesystem;

namespace {
void stamp(const std::string& path) {
  struct tm local {};
  local.tm_year = 2001 - 1900;
  local.tm_mon = 6;
  local.tm_mday = 4;
  local.tm_hour = 12;
  // A negative value lets mktime settle daylight saving itself, so the hour stays local noon and
  // the day stays 07-04-01 in any time zone.
  local.tm_isdst = -1;
  struct utimbuf times {std::mktime(&local), std::mktime(&local)};
  ASSERT_EQ(utime(path.c_str(), &times), 0);
}

struct UploadBoard : Board {
  std::string listingBefore;
  UploadBoard() {
    listingBefore = " Games\r\nLISTED.TXT    0,001  01-01-90  Listed already\r\n\x02Uploaded By: SYSOP\r\n";
    writeFile(listing(), listingBefore);
    file("LISTED.TXT");
    file("SHARED.TXT", "12345");  // listed by the CD-ROM area sharing the directory
    // The lower-case name here must still match SHARED.TXT on disk.
    writeFile(display + "qwfiles.2", "shared.txt  1 2 3 On the disc area\r\n");
    // Staged outside the download directory, so the description files end up there only inside the
    // archives.
    std::string stage = dir.path + "/stage";
    fs::create_directories(stage);
    writeFile(stage + "/FILE_ID.DIZ", "NEW GAME v2\r\nLots of fun.\r\n");
    writeFile(stage + "/DESC.SDI", "From the SDI\r\n");
    EXPECT_EQ(std::system(("cd " + shq(stage) + " && zip -q " + shq(files + "NEWDIZ.ZIP") + " FILE_ID.DIZ && arj a " +
                           shq(files + "newsdi.arj") + " DESC.SDI >/dev/null 2>&1")
                              .c_str()),
              0);
    file("README.TXT", "read me");
    file("LONGNAME1.ZIP");  // thirteen characters
    // This name and the one above must be reported as refused; the entries below are passed over
    // without a word.
    file("A B.TXT");
    file(".hidden");
    file("FILE_ID.DIZ", "stray");
    file("qwfiles.bak", "an old backup");
    file("dozidod.avo.kept", "kept by an earlier pass");
    fs::create_directory(files + "FOLDER");
    fs::create_symlink(files + "README.TXT", files + "LINK.TXT");
    // Opening a pipe that has no writer blocks, so a pass that tried to read this one would hang.
    EXPECT_EQ(mkfifo((files + "PIPE.ZIP").c_str(), 0600), 0);
    // Stamped last, because writing a file resets its time.
    for (const char* name : {"NEWDIZ.ZIP", "newsdi.arj", "README.TXT"}) stamp(files + name);
    writeFile(dir.path + "/AREAS.DAT", areaRecord("Games", "C:\\FILES\\") + areaRecord("Disc", "C:\\FILES\\", 1));
    EXPECT_TRUE(openAreaFile((dir.path + "/AREAS.DAT").c_str()));
    areas.AreaCount = countAreas();
    setArea("Games", "C:\\FILES\\", false, "1");
  }
  // Holds only for files under 1,000 bytes: the 7 bytes of README.TXT give 0,007. The name must be
  // in host spelling, as in newsdi.arj.
  std::string size(const std::string& name) const {
    char text[16];
    std::snprintf(text, sizeof text, "0,%03d", static_cast<int>(fs::file_size(files + name)));
    return text;
  }
  // The listing as it must be after a pass that adds the new files.
  std::string withUploads(const std::string& readme) const {
    // Name padded to 12 columns, size right-aligned in 9, then the date: the description starts
    // after 33 columns.
    auto fixed = [&](const char* name, const std::string& host) {
      char text[64];
      std::snprintf(text, sizeof text, "%-12s%9s  07-04-01  ", name, size(host).c_str());
      return std::string(text);
    };
    return "LISTED.TXT    0,001  01-01-90  Listed already\r\n\x02Uploaded By: SYSOP\r\n" +
           fixed("NEWDIZ.ZIP", "NEWDIZ.ZIP") + "NEW GAME v2\x02Lots of fun.\r\n" +
           fixed("NEWSDI.ARJ", "newsdi.arj") + "From the SDI\r\n" + fixed("README.TXT", "README.TXT") + readme +
           "\r\n";
  }
};
}  // namespace

TEST(NewUploads, ExactlyTheRightFilesInOrder) {
  UploadBoard board;
  std::vector<std::string> refused;
  stepPass().request.area = chosenArea();
  stepPass().listingHost = board.listing();
  // No pass is running, so the test fills in its fields by hand, with the untouched listing
  // serving as the backup.
  stepPass().backupFile = std::fopen(board.listing().c_str(), "rb");
  stepPass().inputEnd = static_cast<long long>(board.listingBefore.size());
  EXPECT_EQ(findNewFiles(stepPass(), refused), (std::vector<std::string>{"NEWDIZ.ZIP", "NEWSDI.ARJ", "README.TXT"}));
  EXPECT_EQ(refused, (std::vector<std::string>{"A B.TXT", "LONGNAME1.ZIP"}));
}

TEST(NewUploads, ScreenPassAddsWhatF2Saves) {
  UploadBoard board;
  screenRun.settings.addNewFiles = true;
  // One F2 for each new file; LISTED.TXT asks for no key.
  scriptKeys({Key::F2, Key::F2, Key::F2});
  EXPECT_EQ(runPass(), -1);
  EXPECT_EQ(readFile(board.listing()), " Games\r\n" + board.withUploads("No Description Provided!"));
  EXPECT_EQ(messageRow(22), "No More Files Found In File Area #1, 3 New Files Added");
  EXPECT_EQ(messageRow(23), "Not Added: A B.TXT, LONGNAME1.ZIP");
  // NEWDIZ.ZIP holds a file of this same name, which must not overwrite the stray one.
  EXPECT_EQ(readFile(board.files + "FILE_ID.DIZ"), "stray");
  EXPECT_EQ(readFile(board.files + "dozidod.avo.kept"), "kept by an earlier pass");
}

TEST(NewUploads, EscLeavesANewFileOutAndTheEditorSaysItIsNew) {
  UploadBoard board;
  screenRun.settings.addNewFiles = true;
  // The two keys dismiss both archives; the third editor then finds the script empty and throws,
  // leaving its screen up to be checked.
  scriptKeys({Key::Esc, Key::Esc});
  EXPECT_THROW(runPass(), ScriptExhausted);
  // README.TXT has no description: its editor opens all the same.
  EXPECT_EQ(messageRow(23), "README.TXT Is New: <F2> Adds It To The Listing, <ESC> Leaves It Out");
  // The description field is blank: the fallback text is not shown while editing.
  EXPECT_EQ(rowText(16, 35, 78), std::string(44, ' '));
}

TEST(NewUploads, BatchPassAddsTheSame) {
  UploadBoard board;
  batchState.settings.addNew = true;
  batchState.settings.quiet = true;
  EXPECT_EQ(runBatchAreas({1}), 0);
  EXPECT_EQ(readFile(board.listing()), " Games\r\n" + board.withUploads("No Description Provided!"));
}

TEST(NewUploads, WithoutTheOptionNothingIsAdded) {
  UploadBoard board;
  EXPECT_EQ(runPass(), -1);
  EXPECT_EQ(readFile(board.listing()), board.listingBefore);
  EXPECT_EQ(messageRow(22), "No More Files Found In File Area #1");
  // Without the option, refused names go unreported too.
  EXPECT_EQ(messageRow(23), "");
}
