#include <gtest/gtest.h>
#include <sys/time.h>

#include "tests/filelist_board.h"

// The per-entry step: the missing-file dialogue, entries carried over as they
// stand, and a saved description written back with the board's segments.

namespace {
const std::string AEntry = "a.zip  1,000  01-01-94  Old A\r\n";
const std::string ACont = "\x02Uploaded By: X\r\n\x02 4 times downloaded\n";
const std::string After = "NEXT.ZIP  2 3 4\r\n";
constexpr KeyCode LowerN = 0x316E, UpperN = 0x314E, LowerY = 0x1579;

// The entry line in hand through the per-entry step; what was decided for it.
EntryAction stepEntry() { return handleEntryLine().decision.action; }
}  // namespace

TEST(MissingFile, Dialogue) {
  struct Case {
    const char* what;
    bool ask, autoBefore;
    std::vector<KeyCode> keys;
    EntryAction action;
    bool autoAfter;
    std::string row22, row23, written;
  } cases[] = {
      {"question n, prompt Esc", true, false, {LowerN, Key::Esc}, EntryAction::LeaveOut, false,
       "A.ZIP NOT Found In Download Directory",
       "Press <ESC> to Remove, <F2> to Save, <F10> to Exit, <F3> auto remove", ""},
      {"question N, prompt F2", true, false, {UpperN, Key::F2}, EntryAction::Keep, false,
       "A.ZIP NOT Found In Download Directory",
       "Press <ESC> to Remove, <F2> to Save, <F10> to Exit, <F3> auto remove",
       "a.zip  1,000  01-01-94  Old A\r\n\x02Uploaded By: X\r\n\x02 4 times downloaded\r\n"},
      {"question y", true, false, {LowerY}, EntryAction::LeaveOut, true, "A.ZIP Removed from DOZIDOD.AVO!", "", ""},
      {"question Enter", true, false, {Key::Enter}, EntryAction::LeaveOut, true, "A.ZIP Removed from DOZIDOD.AVO!", "", ""},
      {"question Esc", true, false, {Key::Esc}, EntryAction::LeaveOut, true, "A.ZIP Removed from DOZIDOD.AVO!", "", ""},
      {"question F2", true, false, {Key::F2}, EntryAction::LeaveOut, true, "A.ZIP Removed from DOZIDOD.AVO!", "", ""},
      {"no question, prompt F3", false, false, {Key::F3}, EntryAction::LeaveOut, true,
       "Starting Auto Removal Of Files NOT found in Download Directory", "", ""},
      {"no question, prompt x", false, false, {0x2D78}, EntryAction::LeaveOut, false, "A.ZIP NOT Found In Download Directory",
       "Press <ESC> to Remove, <F2> to Save, <F10> to Exit, <F3> auto remove", ""},
      {"automatic removal already on", false, true, {}, EntryAction::LeaveOut, true, "A.ZIP Removed from DOZIDOD.AVO!", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshProgram();
    listState.run.askAutoRemove = c.ask;
    listState.run.autoRemove = c.autoBefore;
    openListingFiles(AEntry + ACont + After);
    ASSERT_TRUE(readListLine());
    for (KeyCode k : c.keys) scriptKey(k);
    EXPECT_EQ(stepEntry(), c.action);
    EXPECT_TRUE(platformState.events.empty());
    EXPECT_EQ(listState.run.autoRemove, c.autoAfter);
    EXPECT_FALSE(listState.run.askAutoRemove);
    EXPECT_EQ(messageRow(22), c.row22);
    EXPECT_EQ(messageRow(23), c.row23);
    EXPECT_EQ(newListingBytes(), c.written);
    // Kept or not, the backup stands at the next line the pass is to read.
    if (!c.written.empty()) {
      ASSERT_TRUE(readListLine());
      EXPECT_EQ(lineInHand(), "NEXT.ZIP  2 3 4\n");
    }
    closeListingFiles();
  }
}

TEST(MissingFile, QuestionAndPromptOnScreen) {
  freshProgram();
  openListingFiles(AEntry);
  ASSERT_TRUE(readListLine());
  EXPECT_THROW(handleEntryLine(), ScriptExhausted);
  EXPECT_EQ(messageRow(22), "Automatically Remove Files NOT in Download Directory? [Y/n]");
  EXPECT_EQ(messageRow(23), "");

  scriptKeys({Key::F10});
  listState.run.askAutoRemove = false;
  listState.run.autoRemove = false;
  try {
    handleEntryLine();
    ADD_FAILURE() << "F10 ends the program";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
  }
  closeListingFiles();
}

TEST(MissingFile, WhatCountsAsMissing) {
  Board board;
  board.file(".hidden.zip");
  std::filesystem::create_directory(board.files + "DIR.ZIP");
  board.file("present.txt");
  listState.run.askAutoRemove = false;
  listState.run.autoRemove = true;
  for (const char* name : {".HIDDEN.ZIP", "DIR.ZIP", "NONE.ZIP"}) {
    SCOPED_TRACE(name);
    openListingFiles(std::string(name) + "\r\n");
    ASSERT_TRUE(readListLine());
    EXPECT_EQ(stepEntry(), EntryAction::LeaveOut);
    EXPECT_EQ(std::string(listState.entry.ArchivePath), std::string("C:\\FILES\\") + name);
    EXPECT_EQ(messageRow(22), std::string(name) + " Removed from DOZIDOD.AVO!");
    closeListingFiles();
  }
  // A plain file that is not an archive keeps its old entry.
  openListingFiles("present.txt\r\n");
  ASSERT_TRUE(readListLine());
  EXPECT_EQ(stepEntry(), EntryAction::Keep);
  EXPECT_EQ(messageRow(22), "FILE_ID.DIZ or DESC.SDI NOT found...keeping old description!");
  EXPECT_EQ(newListingBytes(), "present.txt\r\n");
  closeListingFiles();
}

TEST(MissingFile, CopiedEntryAtTheEndOfTheBackup) {
  freshProgram();
  openListingFiles("LAST.ZIP  1 2 3\r\n\x02" "a\r\n\x02" "b");
  ASSERT_TRUE(readListLine());
  copyEntryUnchanged();
  EXPECT_EQ(newListingBytes(), "LAST.ZIP  1 2 3\r\n\x02" "a\r\n\x02" "b");
  EXPECT_FALSE(readListLine());
  closeListingFiles();
}

namespace {
void stampFile(const std::string& path, long long unixTime) {
  struct timeval times[2] = {{static_cast<time_t>(unixTime), 0}, {static_cast<time_t>(unixTime), 0}};
  ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// A board whose GAME.ZIP holds a FILE_ID.DIZ of two lines.
struct ArchiveBoard : Board {
  const std::string old = " header\r\n"
                          "game.zip      9,999  01-01-90  Old description\r\n"
                          "\x02Uploaded By: SYSOP\x02 12 times downloaded\r\n"
                          "\x02\xFE Downloads: 12 \xFE Last: 02-03-95\r\n"
                          "AFTER.ZIP  1 2 3\r\n";
  ArchiveBoard() {
    writeFile(files + "GAME.ZIP", fixture("game.zip"));
    struct tm t {};
    t.tm_year = 94;
    t.tm_mon = 2;
    t.tm_mday = 15;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    stampFile(files + "GAME.ZIP", std::mktime(&t));
    writeFile(listing(), old);
  }
};
}  // namespace

TEST(EditedEntry, SavedWithF2) {
  if (!std::filesystem::exists("/usr/bin/unzip") && !std::filesystem::exists("/bin/unzip"))
    GTEST_SKIP() << "unzip is not installed";
  ArchiveBoard board;
  // F2 in the editor saves; AFTER.ZIP is missing and kept with F2.
  scriptKeys({Key::F2, LowerN, Key::F2});
  EXPECT_EQ(runPass(), -1);
  EXPECT_EQ(readFile(board.listing()),
            " header\r\n"
            "GAME.ZIP        0,340  03-15-94  A fun game\x02" "for everyone\x02Uploaded By: SYSOP"
            "\x02 12 times downloaded\x02\xFE Downloads: 12 \xFE Last: 02-03-95\r\n"
            "AFTER.ZIP  1 2 3\r\n");
  EXPECT_EQ(readFile(board.backup()), board.old);
}

TEST(EditedEntry, LeftWithEscOrF10) {
  if (!std::filesystem::exists("/usr/bin/unzip") && !std::filesystem::exists("/bin/unzip"))
    GTEST_SKIP() << "unzip is not installed";
  {
    ArchiveBoard board;
    scriptKeys({Key::Esc, LowerN, Key::F2});
    EXPECT_EQ(runPass(), -1);
    EXPECT_EQ(readFile(board.listing()), " header\r\nAFTER.ZIP  1 2 3\r\n");
  }
  {
    // F10 in the editor: the entry in hand and the rest stay in the listing.
    ArchiveBoard board;
    scriptKeys({Key::F10});
    EXPECT_EQ(runPass(), 0);
    EXPECT_EQ(readFile(board.listing()), board.old);
  }
}
