#include <gtest/gtest.h>
#include <sys/time.h>

#include <optional>

#include "tests/filelist_board.h"

// The per-entry step: the missing-file dialogue, entries carried over as they
// stand, and a saved description written back with the board's segments.

namespace {
const std::string AEntry = "a.zip  1,000  01-01-94  Old A\r\n";
const std::string ACont = "\x02Uploaded By: X\r\n\x02 4 times downloaded\n";
const std::string After = "NEXT.ZIP  2 3 4\r\n";
constexpr KeyCode LowerN = 0x316E, UpperN = 0x314E, LowerY = 0x1579;

// The entry line in hand through the per-entry step; what was decided for it.
EntryAction stepEntry() { return handleEntryLine(stepPass()).decision.action; }
}  // namespace

// What one key sequence at the question and the prompt comes to: the entry
// decided (none while a key is still awaited), the answer taken, the bells.
TEST(MissingFile, Dialogue) {
  const std::string question = "Automatically Remove Files NOT in Download Directory? [Y/n]";
  const std::string notFound = "A.ZIP NOT Found In Download Directory";
  const std::string prompt = "Press <ESC> to Remove, <F2> to Save, <F10> to Exit, <F3> auto remove";
  const std::string kept = "a.zip  1,000  01-01-94  Old A\r\n\x02Uploaded By: X\r\n\x02 4 times downloaded\r\n";
  const std::string removed = "A.ZIP Removed from DOZIDOD.AVO!";
  const KeyCode x = 0x2D78, space = 0x3920, upperY = 0x1559;
  constexpr bool Ask = true, NoAsk = false;
  struct Case {
    const char* what;
    bool ask, autoBefore;
    std::vector<KeyCode> keys;
    std::optional<EntryAction> action;  // none: the key awaited still
    bool autoAfter, askAfter;
    int bells;
    std::string row22, row23, written;
  } cases[] = {
      {"question n, prompt Esc", Ask, false, {LowerN, Key::Esc}, EntryAction::LeaveOut, false, false, 0, notFound, prompt, ""},
      {"question N, prompt F2", Ask, false, {UpperN, Key::F2}, EntryAction::Keep, false, false, 0, notFound, prompt, kept},
      {"question Esc is no, prompt F2", Ask, false, {Key::Esc, Key::F2}, EntryAction::Keep, false, false, 0, notFound, prompt,
       kept},
      {"question y", Ask, false, {LowerY}, EntryAction::LeaveOut, true, false, 0, removed, "", ""},
      {"question Y", Ask, false, {upperY}, EntryAction::LeaveOut, true, false, 0, removed, "", ""},
      {"question Enter", Ask, false, {Key::Enter}, EntryAction::LeaveOut, true, false, 0, removed, "", ""},
      {"question F2 is no answer", Ask, false, {Key::F2}, std::nullopt, false, true, 1, question, "", ""},
      {"question F3, x, Space, F10 are no answers", Ask, false, {Key::F3, x, space, Key::F10}, std::nullopt, false, true, 4,
       question, "", ""},
      {"question x then n, prompt F2", Ask, false, {x, LowerN, Key::F2}, EntryAction::Keep, false, false, 1, notFound, prompt,
       kept},
      {"no question, prompt F3", NoAsk, false, {Key::F3}, EntryAction::LeaveOut, true, false, 0,
       "Starting Auto Removal Of Files NOT found in Download Directory", "", ""},
      {"prompt x waits", NoAsk, false, {x}, std::nullopt, false, false, 1, notFound, prompt, ""},
      {"prompt Enter waits", NoAsk, false, {Key::Enter}, std::nullopt, false, false, 1, notFound, prompt, ""},
      {"prompt Enter, Space, n, x, y, then F2", NoAsk, false, {Key::Enter, space, LowerN, x, LowerY, Key::F2},
       EntryAction::Keep, false, false, 5, notFound, prompt, kept},
      {"prompt F1, Up, Delete, then Esc", NoAsk, false, {Key::F1, Key::Up, Key::Delete, Key::Esc}, EntryAction::LeaveOut,
       false, false, 3, notFound, prompt, ""},
      {"automatic removal already on", NoAsk, true, {}, EntryAction::LeaveOut, true, false, 0, removed, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshProgram();
    missingFileAnswers().askAutoRemove = c.ask;
    missingFileAnswers().autoRemove = c.autoBefore;
    // The file before left its line in the editor block.
    moveCursor(2, 16);
    writeText("PREVIOUS.ZIP     1,234  01-01-94 ");
    moveCursor(35, 17);
    writeText("Its description");
    openListingFiles(AEntry + ACont + After);
    ASSERT_TRUE(readListLine(stepPass()));
    for (KeyCode k : c.keys) scriptKey(k);
    if (c.action) {
      EXPECT_EQ(stepEntry(), *c.action);
    } else {
      EXPECT_THROW(stepEntry(), ScriptExhausted);
    }
    EXPECT_TRUE(platformState.events.empty());
    EXPECT_EQ(missingFileAnswers().autoRemove, c.autoAfter);
    EXPECT_EQ(missingFileAnswers().askAutoRemove, c.askAfter);
    EXPECT_EQ(headless.bells + (console.bellsPending ? 1 : 0), c.bells);
    EXPECT_EQ(messageRow(22), c.row22);
    EXPECT_EQ(messageRow(23), c.row23);
    if (c.ask || !c.autoBefore) {
      // Nothing of the file before is left while the question or prompt is open.
      EXPECT_EQ(rowText(16, 2, 78), "A.ZIP" + std::string(72, ' '));
      EXPECT_EQ(rowText(17, 2, 78), std::string(77, ' '));
    }
    EXPECT_EQ(newListingBytes(), c.written);
    // Kept or not, the backup stands at the next line the pass is to read.
    if (!c.written.empty()) {
      ASSERT_TRUE(readListLine(stepPass()));
      EXPECT_EQ(lineInHand(), "NEXT.ZIP  2 3 4\n");
    }
    closeListingFiles(stepPass());
  }
}

TEST(MissingFile, QuestionAndPromptOnScreen) {
  freshProgram();
  openListingFiles(AEntry);
  ASSERT_TRUE(readListLine(stepPass()));
  EXPECT_THROW(handleEntryLine(stepPass()), ScriptExhausted);
  EXPECT_EQ(messageRow(22), "Automatically Remove Files NOT in Download Directory? [Y/n]");
  EXPECT_EQ(messageRow(23), "");

  scriptKeys({Key::F10});
  missingFileAnswers().askAutoRemove = false;
  missingFileAnswers().autoRemove = false;
  EntryStep step = handleEntryLine(stepPass());
  EXPECT_EQ(step.decision.action, EntryAction::Stop) << "F10 ends the program";
  EXPECT_EQ(stopStatusOf(step.decision), 0);
  closeListingFiles(stepPass());
}

TEST(MissingFile, WhatCountsAsMissing) {
  Board board;
  board.file(".hidden.zip");
  std::filesystem::create_directory(board.files + "DIR.ZIP");
  board.file("present.txt");
  missingFileAnswers().askAutoRemove = false;
  missingFileAnswers().autoRemove = true;
  for (const char* name : {".HIDDEN.ZIP", "DIR.ZIP", "NONE.ZIP"}) {
    SCOPED_TRACE(name);
    openListingFiles(std::string(name) + "\r\n");
    ASSERT_TRUE(readListLine(stepPass()));
    EXPECT_EQ(stepEntry(), EntryAction::LeaveOut);
    EXPECT_EQ(std::string(stepPass().entry.ArchivePath), std::string("C:\\FILES\\") + name);
    EXPECT_EQ(messageRow(22), std::string(name) + " Removed from DOZIDOD.AVO!");
    closeListingFiles(stepPass());
  }
  // A plain file that is not an archive keeps its old entry.
  openListingFiles("present.txt\r\n");
  ASSERT_TRUE(readListLine(stepPass()));
  EXPECT_EQ(stepEntry(), EntryAction::Keep);
  EXPECT_EQ(messageRow(22), "FILE_ID.DIZ or DESC.SDI NOT found...keeping old description!");
  EXPECT_EQ(newListingBytes(), "present.txt\r\n");
  closeListingFiles(stepPass());
}

TEST(MissingFile, CopiedEntryAtTheEndOfTheBackup) {
  freshProgram();
  openListingFiles("LAST.ZIP  1 2 3\r\n\x02" "a\r\n\x02" "b");
  ASSERT_TRUE(readListLine(stepPass()));
  copyEntryUnchanged(stepPass());
  EXPECT_EQ(newListingBytes(), "LAST.ZIP  1 2 3\r\n\x02" "a\r\n\x02" "b");
  EXPECT_FALSE(readListLine(stepPass()));
  closeListingFiles(stepPass());
}

namespace {
void stampFile(const std::string& path, long long unixTime) {
  struct timeval times[2] = {{static_cast<time_t>(unixTime), 0}, {static_cast<time_t>(unixTime), 0}};
  // A fatal assertion here leaves this helper, not the test that called it.
  ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// A board whose GAME.ZIP holds a FILE_ID.DIZ of two lines.
struct ArchiveBoard : Board {
  // The spelling of the name, the size and the date differ from those of the archive on disk, so a
  // field carried over from the old entry would show.
  const std::string old = " header\r\n"
                          "game.zip      9,999  01-01-90  Old description\r\n"
                          "\x02Uploaded By: SYSOP\x02 12 times downloaded\r\n"
                          "\x02\xFE Downloads: 12 \xFE Last: 02-03-95\r\n"
                          "AFTER.ZIP  1 2 3\r\n";
  ArchiveBoard() {
    writeFile(files + "GAME.ZIP", fixture("game.zip"));
    struct tm t {};
    t.tm_year = 94;
    // Months count from 0, so 2 is March and the new entry must show 03-15-94.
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
  // The rewritten entry is one physical line: the old CR LF before a continuation is gone and its
  // \x02 alone separates the parts. The new description comes first, then the old upload and
  // download lines.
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
  for (bool rightClick : {false, true}) {
    // Esc, or the right button, skips the file: the entry with its old
    // name, size, date, text, uploader and counts stays byte for byte.
    SCOPED_TRACE(rightClick ? "right click" : "Esc");
    ArchiveBoard board;
    headless.mousePresent = rightClick;
    scriptText("Typed over");
    if (rightClick)
      scriptClick(30, 10, 2);
    else
      scriptKey(Key::Esc);
    scriptKeys({LowerN, Key::F2});
    EXPECT_EQ(runPass(), -1);
    EXPECT_EQ(readFile(board.listing()), board.old);
    EXPECT_EQ(readFile(board.backup()), board.old);
  }
  {
    // F10 in the editor: the entry in hand and the rest stay in the listing.
    ArchiveBoard board;
    scriptKeys({Key::F10});
    EXPECT_EQ(runPass(), 0);
    EXPECT_EQ(readFile(board.listing()), board.old);
  }
}
