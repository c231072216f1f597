#include <gtest/gtest.h>

#include <set>

#include "platform/signals.h"
#include "tests/filelist_board.h"

// Whole passes over a board's listing: what the new listing and the backup
// hold afterwards, byte for byte, and what the message rows say.

namespace {
std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  // The lock beside the listing stays, as it must.
  for (auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename() != ".rezevori.lock") names.insert(e.path().filename().string());
  return names;
}

// Looks at the three header fields of row 12: the area number in columns 7 to 9, the name in 13 to
// 52 and the CD-ROM flag in 56 to 60.
bool headerBlank() {
  return rowText(12, 7, 9) == "   " && rowText(12, 13, 52) == std::string(40, ' ') && rowText(12, 56, 60) == "     ";
}

// The old listing as DOS text would give it back with nothing dropped.
std::string normalised(const std::string& old) {
  std::string out;
  for (char c : old) {
    // 0x1A marks the end of a DOS text, so whatever follows it is lost.
    if (c == 0x1A) break;
    // Carriage returns are dropped first and one is put before each line feed, so CR LF stays as
    // it is and a bare line feed becomes CR LF.
    if (c == '\r') continue;
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}
}  // namespace

TEST(AreaPass, EveryKindOfLine) {
  Board board;
  for (const char* name : {"KEEP.TXT", "piece.txt", "LAST.TXT"}) board.file(name);
  std::filesystem::create_directory(board.files + "gone.zip");  // a directory counts as missing
  const std::string old = fixture("classes.lst");
  ASSERT_FALSE(old.empty());
  writeFile(board.listing(), old);
  // GONE.ZIP brings the question (n), then its prompt (Esc); saved.zip and the
  // row of hyphens are kept with F2.
  scriptKeys({0x316E, Key::Esc, Key::F2, Key::F2});
  EXPECT_EQ(runPass(), -1);
  EXPECT_EQ(readFile(board.listing()), fixture("classes.new"));
  EXPECT_EQ(readFile(board.backup()), old);
  EXPECT_TRUE(platformState.events.empty());
  EXPECT_EQ(lastPass().result.entries, 6u);

  EXPECT_EQ(rowText(12, 7, 9), "  7");
  EXPECT_EQ(rowText(12, 13, 52), "Games" + std::string(35, ' '));
  EXPECT_EQ(rowText(12, 56, 60), "FALSE");
  EXPECT_EQ(cellAttribute(7, 12), 0x3F);
  EXPECT_EQ(messageRow(22), "No More Files Found In File Area #7");
  EXPECT_EQ(messageRow(23), "");
  EXPECT_EQ(cursorColumn(), 41);
  EXPECT_EQ(cursorRow(), 22);
  EXPECT_EQ(console.attribute, 0x3F);
  EXPECT_EQ(lastPass().leftOpen, 0);
}

TEST(AreaPass, ListingWithoutEntries) {
  // An empty listing and one with just a header, a blank line and a rule of 0xC4 characters;
  // neither holds an entry, so both must come back byte for byte.
  for (const std::string& old : {std::string(), std::string(" only a header\r\n\r\n\xC4\xC4\r\n")}) {
    Board board;
    writeFile(board.listing(), old);
    EXPECT_EQ(runPass(), -1);
    EXPECT_EQ(readFile(board.listing()), old);
    EXPECT_EQ(messageRow(22), "No Files Found To Add In File Area #7");
    EXPECT_EQ(cellAttribute(6, 22), 0xBF);  // blinking bright white on cyan
    // Unlike the refusal of a CD-ROM area, this message puts the normal colour back.
    EXPECT_EQ(console.attribute, 0x3F);
    EXPECT_EQ(console.bellsPending, 1);
  }
}

TEST(AreaPass, CdRomAreas) {
  // These answers refuse CD-ROM areas; the second loop shows that an empty answer, Y and x let
  // them through.
  for (const char* answer : {"n", "N", "No"}) {
    SCOPED_TRACE(answer);
    Board board;
    std::snprintf(programConfig.CdRomAnswer, sizeof programConfig.CdRomAnswer, "%s", answer);
    setArea("Disc One", "C:\\CD\\", true, "12");
    writeFile(board.display + "qwfiles.12", "ONE.ZIP 1 2 3\r\n");
    EXPECT_EQ(runPass(), -1);
    EXPECT_EQ(messageRow(22), "File Area #12 is A Cd-Rom Area!");
    EXPECT_EQ(cellAttribute(6, 22), 0xBF);
    EXPECT_EQ(console.attribute, 0xBF) << "the refusal leaves its colour";
    EXPECT_EQ(console.bellsPending, 1);
    EXPECT_TRUE(headerBlank()) << "no header";
    // The refusal comes before a backup is made.
    EXPECT_EQ(namesIn(board.display), std::set<std::string>{"qwfiles.12"});
  }
  for (const char* answer : {"", "Y", "x"}) {
    SCOPED_TRACE(answer);
    Board board;
    std::snprintf(programConfig.CdRomAnswer, sizeof programConfig.CdRomAnswer, "%s", answer);
    setArea("Disc One", "C:\\CD\\", true, "12");
    std::filesystem::create_directory(board.dir.path + "/CD");  // the disc is mounted
    writeFile(board.display + "QWFILES.12", " disc listing\r\n");
    EXPECT_EQ(runPass(), -1);
    EXPECT_EQ(rowText(12, 56, 60), "TRUE ");
    // A CD-ROM area keeps its listing in the display directory under its area number, here 12, and
    // the backup name carries the number too. The capitals of the existing listing are kept.
    EXPECT_EQ(namesIn(board.display), (std::set<std::string>{"QWFILES.12", "qwf12.bak"}));
    EXPECT_EQ(readFile(board.display + "QWFILES.12"), " disc listing\r\n");
  }
}

TEST(AreaPass, DisplayPathTooLongForListingNames) {
  Board board;
  std::string longDisplay = "C:\\" + std::string(58, 'D') + "\\";  // 62 characters
  std::snprintf(programConfig.DisplayPath, sizeof programConfig.DisplayPath, "%s", longDisplay.c_str());
  setArea("Disc", "C:\\CD\\", true, "3");
  EXPECT_EQ(runPass(), -1);
  EXPECT_EQ(messageRow(22), "Display Path Longer Than 61 Characters!");
  EXPECT_EQ(messageRow(23), "File Area #3 Not Processed");
  EXPECT_TRUE(headerBlank());
  EXPECT_EQ(lastPass().leftOpen, 0);
}

TEST(AreaPass, DownloadPathTooLongIsRefusedNotCut) {
  Board board;
  // Cut to 60 characters, this path would name its parent directory.
  const std::string parent = "C:\\" + std::string(56, 'P') + "\\";
  // Guards the setup: a cut at 60 must land exactly on the parent's closing backslash, or the test
  // would prove nothing. The area path itself has 65 characters.
  ASSERT_EQ(parent.size(), 60u);
  std::string parentHost = board.dir.path + "/" + std::string(56, 'P') + "/";
  std::filesystem::create_directories(parentHost + "AREA");
  writeFile(parentHost + "dozidod.avo", "PARENT.ZIP  1 2 3\r\n");
  writeFile(parentHost + "AREA/dozidod.avo", "CHILD.ZIP  1 2 3\r\n");
  setArea("Deep", parent + "AREA\\", false, "4");
  EXPECT_EQ(runPass(), -1);
  EXPECT_EQ(messageRow(22), "Download Path Longer Than 60 Characters!");
  EXPECT_EQ(messageRow(23), "File Area #4 Not Processed");
  EXPECT_TRUE(headerBlank());
  // A backup here would mean the parent's listing had been processed.
  EXPECT_EQ(namesIn(parentHost), (std::set<std::string>{"AREA", "dozidod.avo"}));
  EXPECT_EQ(readFile(parentHost + "dozidod.avo"), "PARENT.ZIP  1 2 3\r\n");
  EXPECT_EQ(namesIn(parentHost + "AREA"), (std::set<std::string>{"dozidod.avo"}));
}

TEST(AreaPass, MissingListingEndsTheProgram) {
  Board board;
  std::filesystem::create_directory(board.files + "DOZIDOD.AVO");  // a directory is no listing
  // Unlike the refusals above, a listing that cannot be found ends the program with status 1.
  EXPECT_EQ(runPass(), 1);
  EXPECT_EQ(messageRow(22), "Error Opening:");
  EXPECT_EQ(messageRow(23), "C:\\FILES\\dozidod.avo");
  EXPECT_EQ(cellAttribute(6, 22), 0x3F);
  EXPECT_EQ(console.bellsPending, 1);
  // The closing text gives the DOS path, then the host path with the reason; the screen shows the
  // DOS path alone.
  EXPECT_EQ(console.closingText,
            "Error Opening: C:\\FILES\\dozidod.avo: " + board.files + "DOZIDOD.AVO: not a regular file");
  EXPECT_TRUE(console.closingIsError);
  EXPECT_FALSE(fileExists(board.backup()));
}

TEST(AreaPass, OldBackupThatCannotBeDeleted) {
  Board board;
  // A directory in the backup's place stops the unlink even for root.
  std::filesystem::create_directory(board.backup());
  board.file("qwfiles.bak/KEEP", "k");
  const std::string old = "GAME.ZIP  1 2 3\r\n";
  writeFile(board.listing(), old);
  EXPECT_EQ(runPass(), -1);
  EXPECT_EQ(messageRow(22), "Old Backup Cannot Be Deleted, Listing Left Unchanged:");
  EXPECT_EQ(messageRow(23), "C:\\FILES\\qwfiles.bak");
  EXPECT_EQ(readFile(board.listing()), old);
  EXPECT_EQ(namesIn(board.files), (std::set<std::string>{"dozidod.avo", "qwfiles.bak"}));
  EXPECT_EQ(lastPass().leftOpen, 0);
}

TEST(AreaPass, ReadOnlyDownloadDirectory) {
  for (bool withOldBackup : {false, true}) {
    SCOPED_TRACE(withOldBackup);
    Board board;
    const std::string old = "GAME.ZIP  1 2 3\r\n";
    writeFile(board.listing(), old);
    if (withOldBackup) writeFile(board.backup(), "older\r\n");
    ASSERT_EQ(chmod(board.files.c_str(), 0555), 0);
    // Permission bits bind only an unprivileged user: the pass runs as one.
    int status = inChild(
        [&] {
          if (access(board.files.c_str(), W_OK) == 0) return 3;
          if (runPass() != -1) return 1;
          // Nothing can be made beside the listing, not even its lock.
          return messageRow(22) == "File Area #7 Cannot Be Locked" ? 0 : 2;
        },
        true, board.dir.path);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(board.listing()), old);
    if (withOldBackup) {
      EXPECT_EQ(readFile(board.backup()), "older\r\n");
    }
    EXPECT_EQ(namesIn(board.files).size(), withOldBackup ? 2u : 1u);
  }
}

TEST(AreaPass, HostSpellingOfListingAndBackup) {
  Board board;
  std::filesystem::create_directory(board.dir.path + "/area2");
  setArea("Second", "C:\\AREA2\\", false, "2");
  std::string dir = board.dir.path + "/area2/";
  // Mixed case on a case-sensitive host: the pass must find both files and write back under the
  // same names, not create lower-case twins beside them.
  writeFile(dir + "DozIdod.Avo", " new\r\n");
  writeFile(dir + "QWFILES.BAK", "previous backup\r\n");
  EXPECT_EQ(runPass(), -1);
  EXPECT_EQ(namesIn(dir), (std::set<std::string>{"DozIdod.Avo", "QWFILES.BAK"}));
  EXPECT_EQ(readFile(dir + "QWFILES.BAK"), " new\r\n");
  EXPECT_EQ(readFile(dir + "DozIdod.Avo"), " new\r\n");
}

TEST(AreaPass, TwoPassesInOneRun) {
  Board board;
  const std::string old = "A.ZIP  1 2 3\r\n\x02Uploaded By: X\r\nB.ZIP  4 5 6\r\n";
  writeFile(board.listing(), old);
  // First pass: the question (n), then A.ZIP removed with Esc and B.ZIP kept.
  scriptKeys({0x316E, Key::Esc, Key::F2});
  EXPECT_EQ(runPass(), -1);
  const std::string first = "B.ZIP  4 5 6\r\n";
  EXPECT_EQ(readFile(board.listing()), first);
  EXPECT_FALSE(missingFileAnswers().askAutoRemove);

  // Second pass: no question; the backup is what the first pass wrote.
  writeFile(board.listing(), first + "C.ZIP  7 8 9\r\n");
  scriptKeys({Key::F2, Key::Esc});
  EXPECT_EQ(runPass(), -1);
  EXPECT_TRUE(platformState.events.empty());
  EXPECT_EQ(readFile(board.listing()), first);
  EXPECT_EQ(readFile(board.backup()), first + "C.ZIP  7 8 9\r\n");
}

TEST(AreaPass, F10KeepsTheRestOfTheListing) {
  Board board;
  board.file("KEEP.TXT");
  const std::string rest = std::string("\x02more of MISS\r\n") +
                           "LATER.ZIP  9 9 9\r\n"
                           "\x02Uploaded By: Z\r\n"
                           "dozidod.avo  not read yet, so kept\r\n"
                           " comment\n"
                           "\x02orphan, kept as it stood\r\n" +
                           std::string(" nul\0here\r\n", 11);
  const std::string old = std::string(" header\r\n") +
                          "KEEP.TXT  1 2 3\r\n\x02" "cont\r\n"
                          "GONE.ZIP  1 2 3\r\n\x02" "gone too\r\n"
                          "MISS.ZIP  1 2 3\r\n" +
                          rest + "\x1A" "after the end\r\n";
  writeFile(board.listing(), old);
  scriptKeys({0x316E, Key::Esc, Key::F10});
  EXPECT_EQ(runPass(), 0);
  EXPECT_EQ(readFile(board.listing()), std::string(" header\r\n") +
                                           "KEEP.TXT  1 2 3\r\n\x02" "cont\r\n"
                                           "MISS.ZIP  1 2 3\r\n" +
                                           normalised(rest));
  EXPECT_EQ(readFile(board.backup()), old);
  EXPECT_EQ(lastPass().leftOpen, 0);
}

TEST(AreaPass, StopBeforeTheFirstLine) {
  Board board;
  const std::string old = "dozidod.avo  x\r\nA.ZIP  1 2 3\r\n\x02" "c\r\n";
  writeFile(board.listing(), old);
  // The request is already set when the pass starts, so no entry is handled and no key is needed,
  // although A.ZIP is missing.
  setStopRequested(true);
  EXPECT_EQ(runPass(), 1);
  // The request is program-wide and would stop the passes of later tests.
  setStopRequested(false);
  EXPECT_EQ(readFile(board.listing()), normalised(old));
  EXPECT_EQ(readFile(board.backup()), old);
}

TEST(AreaPass, TerminalUpdatedOnlyWhileWaiting) {
  Board board;
  std::string old;
  for (int i = 0; i < 2000; ++i) old += "F" + std::to_string(i) + ".ZIP  1 2 3\r\n\x02" "c\r\n";
  writeFile(board.listing(), old);
  // The answer is typed ahead: thousands of messages, and no update at all.
  scriptKeys({0x1579});
  EXPECT_EQ(runPass(), -1);
  EXPECT_EQ(headless.updates, 0);
  EXPECT_EQ(readFile(board.listing()), "");

  // A wait brings the screen up to date first.
  freshProgram();
  setArea("Games", "C:\\FILES\\");
  writeFile(board.listing(), old);
  EXPECT_THROW(AreaPass(chosenArea()), ScriptExhausted);
  EXPECT_EQ(headless.updates, 1);
  EXPECT_EQ(messageRow(22), "Automatically Remove Files NOT in Download Directory? [Y/n]");
}

TEST(AreaPass, DroppedTailOfACutLineDoesNotSwallowTheNextLine) {
  // A comment line of 300 characters is read as a piece of 256 and a tail of
  // 44 that looks like an entry; the tail's file is missing and dropped.
  Board board;
  board.file("GAME.ZIP");
  const std::string comment = " " + std::string(255, '=') + std::string(44, '=');
  const std::string entry = "GAME.ZIP  1,000  01-01-94  A game\r\n";
  writeFile(board.listing(), comment + "\r\n" + entry);
  missingFileAnswers().askAutoRemove = false;
  missingFileAnswers().autoRemove = true;
  EXPECT_EQ(runPass(), -1);
  // the old entry is kept (no description in a non-archive) on a line of its own
  EXPECT_EQ(readFile(board.listing()), comment.substr(0, 256) + "\r\n" + entry);

  // Kept with F2 instead, the tail goes back onto its line unchanged.
  Board again;
  writeFile(again.listing(), comment + "\r\n");
  scriptKeys({0x316E /* n */, Key::F2});
  EXPECT_EQ(runPass(), -1);
  EXPECT_EQ(readFile(again.listing()), comment + "\r\n");
}

TEST(AreaPass, UnreadableListingIsLeftAlone) {
  Board board;
  const std::string old = "GAME.ZIP  1 2 3\r\n";
  writeFile(board.listing(), old);
  // The owner may write but not read. Root would read it all the same, so the pass runs
  // unprivileged.
  ASSERT_EQ(chmod(board.listing().c_str(), 0200), 0);
  int status = inChild(
      [&] {
        if (runPass() != -1) return 1;
        return messageRow(22) == "Error Opening:" && messageRow(23) == "C:\\FILES\\dozidod.avo" ? 0 : 2;
      },
      true, board.dir.path);
  EXPECT_EQ(status, 0);
  // No backup may be left when the listing could not be read.
  EXPECT_EQ(namesIn(board.files), (std::set<std::string>{"dozidod.avo"}));
  // Gives the right to read back, as the next check opens the file from the parent process.
  chmod(board.listing().c_str(), 0600);
  EXPECT_EQ(readFile(board.listing()), old);
}

TEST(AreaPass, NewListingThatCannotBeCreatedLeavesTheListing) {
  Board board;
  const std::string old = "GAME.ZIP  1 2 3\r\n";
  writeFile(board.listing(), old);
  int status = inChild([&] {
    // Room for exactly two more open files: the run's lock and the listing
    // open, the new listing cannot.
    int nextFree = 0;
    for (int room = 0; room < 3; ++room) {
      if (room > 0) ++nextFree;
      while (fcntl(nextFree, F_GETFD) != -1) ++nextFree;
    }
    struct rlimit limit {static_cast<rlim_t>(nextFree), static_cast<rlim_t>(nextFree)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 3;
    if (runPass() != -1) return 1;
    return messageRow(22) == "Error Opening:" && messageRow(23) == "C:\\FILES\\dozidod.avo" ? 0 : 2;
  });
  EXPECT_EQ(status, 0);
  // The backup is made only at the commit: there was none, there is none.
  EXPECT_EQ(namesIn(board.files), (std::set<std::string>{"dozidod.avo"}));
  EXPECT_EQ(readFile(board.listing()), old);
}

namespace {
// Decides by the name: SAVE.* is written afresh, everything else kept, and
// missing files are left out.
struct ByNameOperator final : PassOperator {
  EntryDecision existingFile(const EntryInHand& entry) override {
    if (std::strncmp(entry.name, "SAVE.", 5) != 0) return {EntryAction::Keep};
    setDescription({{0, "Written afresh"}});
    return saveWords(description.DescriptionBuffer);
  }
  EntryDecision missingFile(const EntryInHand&) override { return {EntryAction::LeaveOut}; }
  EntryDecision newFile(const EntryInHand&) override { return {EntryAction::Save}; }
};
}  // namespace

// Files renamed to another letter case, or put there, while the pass is at
// an earlier entry are found under their new spelling, within the clock tick
// of the change as after it.
TEST(AreaPass, FilesRenamedMidPassAreFound) {
  Board board;
  for (const char* name : {"one.txt", "two.txt", "three.txt", "four.txt"}) board.file(name, "bytes");
  writeFile(board.listing(), " Header\r\nONE.TXT  5 01-01-90  One\r\nTWO.TXT  5 01-01-90  Two\r\n"
                             "THREE.TXT  5 01-01-90  Three\r\nLATE.TXT  5 01-01-90  Late\r\n"
                             "FOUR.TXT  5 01-01-90  Four\r\n");
  ByNameOperator byName;
  PassRequest request;
  request.area = chosenArea();
  request.passOperator = &byName;
  std::vector<std::string> missing;
  request.sink = [&](const EntryOutcome& entry) {
    if (entry.kind == EntryKind::Missing) missing.emplace_back(entry.oldBytes);
    if (entry.oldBytes.rfind("ONE.TXT", 0) != 0) return;
    std::filesystem::rename(board.files + "two.txt", board.files + "Two.Txt");
    std::filesystem::rename(board.files + "three.txt", board.files + "THREE.TXT");
    board.file("late.txt", "later");
  };
  PassResult result = runAreaPass(request);
  ASSERT_EQ(result.end, PassEnd::Replaced);
  EXPECT_TRUE(missing.empty()) << missing.front();
  std::string written = readFile(board.listing());
  for (const char* entry : {"TWO.TXT ", "THREE.TXT ", "LATE.TXT ", "FOUR.TXT "})
    EXPECT_NE(written.find(entry), std::string::npos) << entry;
}

// The sink hears of every piece of the listing in order: laid end to end,
// the old bytes are the listing the pass read and the new bytes the listing
// it wrote, whatever the lines (kept, rewritten, dropped, cut in pieces,
// after a Ctrl-Z), for a pass and a dry run alike.
TEST(AreaPass, TheSinkHearsEveryByteInOrder) {
  for (bool dryRun : {false, true}) {
    SCOPED_TRACE(dryRun ? "dry run" : "pass");
    Board board;
    for (const char* name : {"KEEP.TXT", "SAVE.ZIP", "NEW.TXT"}) board.file(name);
    const std::string old = " Header line\r\nKEEP.TXT  1 01-01-90  Kept\r\n\x02" "cont\r\n"
                            "SAVE.ZIP  2 02-02-91  Old text\r\n\x02Uploaded By: SYSOP\n"
                            "GONE.ZIP  3 03-03-92  Left out\r\n\x02" "its continuation\r\n"
                            "\x02" "an orphan continuation\r\n"
                            "DOZIDOD.AVO  a listing file line\r\n" +
                            std::string(" ") + std::string(300, 'L') + "\r\n last\r\n\x1A" "after the end\r\n";
    writeFile(board.listing(), old);
    std::string heardOld, heardNew;
    std::vector<EntryKind> kinds;
    ByNameOperator byName;
    PassRequest request;
    request.area = chosenArea();
    request.passOperator = &byName;
    request.dryRun = dryRun;
    request.addNewFiles = true;
    request.sink = [&](const EntryOutcome& entry) {
      heardOld += entry.oldBytes;
      heardNew += entry.newBytes;
      kinds.push_back(entry.kind);
    };
    PassResult result = runAreaPass(request);
    ASSERT_EQ(result.end, PassEnd::Replaced);
    EXPECT_EQ(heardOld, old);
    if (!dryRun) {
      EXPECT_EQ(heardNew, readFile(board.listing()));
    }
    EXPECT_NE(heardNew.find("SAVE.ZIP "), std::string::npos);
    EXPECT_EQ(heardNew.find("GONE.ZIP"), std::string::npos);
    EXPECT_NE(heardNew.find("NEW.TXT "), std::string::npos);
    // GONE.ZIP, and the piece the reader cut from the long line (it begins
    // in column 1 like an entry).
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), EntryKind::Missing), 2);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), EntryKind::New), 1);
    EXPECT_EQ(result.entries, 4u);
    EXPECT_EQ(result.addedFiles, 1u);
  }
}

// The carriage returns a line read drops come back in the old bytes where
// they stood: alone or in runs, in the middle of a line, first on a line,
// around the cut of a line past 256 characters, before the Ctrl-Z, and on
// entry lines kept or written afresh.
TEST(AreaPass, TheOldBytesKeepEveryCarriageReturnWhereItStood) {
  const std::string cases[] = {
      " Header\r line\r\r\r\n\rKEEP.TXT  1 01-01-90  Kept\r\r\n",
      "SAVE.ZIP  2 02-02-91  Old\rtext\r\n\x02\r\rcont\n\r\r\r",
      " " + std::string(253, 'L') + "\r\r" + std::string(5, 'L') + "\r\n\r\n",
      " " + std::string(254, 'L') + "\r\r\r\r\nKEEP.TXT  1 01-01-90  Kept\r\n\r\r\x1A\r\n",
      std::string(600, '\r') + "KEEP.TXT  1 01-01-90  Kept\r\n",
  };
  for (const std::string& old : cases) {
    SCOPED_TRACE(old);
    Board board;
    for (const char* name : {"KEEP.TXT", "SAVE.ZIP"}) board.file(name);
    writeFile(board.listing(), old);
    std::string heardOld;
    ByNameOperator byName;
    PassRequest request;
    request.area = chosenArea();
    request.passOperator = &byName;
    request.dryRun = true;
    request.sink = [&](const EntryOutcome& entry) { heardOld += entry.oldBytes; };
    PassResult result = runAreaPass(request);
    ASSERT_EQ(result.end, PassEnd::Replaced);
    EXPECT_EQ(heardOld, old);
  }
}

namespace {
// Saves ONE.TXT afresh and stops at STOP.TXT, the way F10 does or a signal
// met during a prompt (`endStatus`).
struct StoppingOperator final : PassOperator {
  int endStatus = -1;
  EntryDecision existingFile(const EntryInHand& entry) override {
    if (std::strcmp(entry.name, "STOP.TXT") == 0) {
      EntryDecision stop{EntryAction::Stop};
      stop.endStatus = endStatus;
      return stop;
    }
    setDescription({{0, "Written afresh"}});
    return saveWords(description.DescriptionBuffer);
  }
  EntryDecision missingFile(const EntryInHand&) override { return {EntryAction::LeaveOut}; }
  EntryDecision newFile(const EntryInHand&) override { return {EntryAction::Save}; }
};
}  // namespace

// A stop returns from the pass with the listing already ended: what was
// decided stays, the entry in hand and every line after it are carried over
// as they were, and the result says how the program ends.
TEST(AreaPass, AStopReturnsWithTheRestOfTheListingCarriedOver) {
  struct Case {
    int endStatus;
    bool addNew;
    int expectedStatus;
  };
  for (const Case& c : {Case{-1, false, 0}, Case{1, false, 1}, Case{-1, true, 0}}) {
    SCOPED_TRACE(c.endStatus);
    Board board;
    for (const char* name : {"one.txt", "stop.txt", "after.txt", "new.txt"}) board.file(name, "bytes");
    const std::string rest = "STOP.TXT  5 01-01-90  Stop\r\n  | its second line\r\nAFTER.TXT  5 01-01-90  After\r\n";
    writeFile(board.listing(), "ONE.TXT  5 01-01-90  One\r\n" + rest);
    StoppingOperator stopping;
    stopping.endStatus = c.endStatus;
    PassRequest request;
    request.area = chosenArea();
    request.passOperator = &stopping;
    request.addNewFiles = c.addNew;
    int openBefore = openDescriptors();
    PassResult result = runAreaPass(request);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.stopStatus, c.expectedStatus);
    EXPECT_EQ(result.end, PassEnd::Replaced);
    EXPECT_NE(result.endText.find("was completed from the backup"), std::string::npos) << result.endText;
    std::string written = readFile(board.listing());
    EXPECT_NE(written.find("Written afresh"), std::string::npos) << written;
    EXPECT_EQ(written.substr(written.size() - std::min(written.size(), rest.size())), rest);
    EXPECT_EQ(written.find("NEW.TXT"), std::string::npos);
    // Nothing is left for a shutdown to complete.
    EXPECT_EQ(openDescriptors(), openBefore);
  }
}

namespace {
// Saves ONE.TXT afresh and fails at STOP.TXT with an exception of its own.
struct ThrowingOperator final : PassOperator {
  EntryDecision existingFile(const EntryInHand& entry) override {
    if (std::strcmp(entry.name, "STOP.TXT") == 0) throw std::runtime_error("operator failed");
    setDescription({{0, "Written afresh"}});
    return saveWords(description.DescriptionBuffer);
  }
  EntryDecision missingFile(const EntryInHand&) override { return {EntryAction::Keep}; }
  EntryDecision newFile(const EntryInHand&) override { return {EntryAction::LeaveOut}; }
};
}  // namespace

// An exception that leaves the pass leaves no listing half written: the pass
// ends it as a stop does on its way out, lets go of its files and its lock,
// and an end of the program says what became of the listing.
TEST(AreaPass, AnExceptionLeavingThePassEndsItsListingFirst) {
  const std::string rest = "STOP.TXT  5 01-01-90  Stop\r\nAFTER.TXT  5 01-01-90  After\r\n";
  for (bool programEnd : {false, true}) {
    SCOPED_TRACE(programEnd);
    Board board;
    for (const char* name : {"one.txt", "stop.txt", "after.txt"}) board.file(name, "bytes");
    writeFile(board.listing(), "ONE.TXT  5 01-01-90  One\r\n" + rest);
    ThrowingOperator throwing;
    PassRequest request;
    request.area = chosenArea();
    request.passOperator = &throwing;
    // The sink is told outside the operator's questions: an end of the
    // program there is no Stop decision.
    if (programEnd)
      request.sink = [](const EntryOutcome& entry) {
        if (std::strcmp(entry.name, "ONE.TXT") == 0) throw ProgramEnd{0};
      };
    int openBefore = openDescriptors();
    std::string endText = "none";
    try {
      runAreaPass(request);
      ADD_FAILURE() << "the pass returned";
    } catch (const ProgramEnd& end) {
      EXPECT_TRUE(programEnd);
      EXPECT_EQ(end.status, 0);
      endText = end.passEndText;
    } catch (const std::runtime_error&) {
      EXPECT_FALSE(programEnd);
    }
    EXPECT_EQ(openDescriptors(), openBefore);
    std::string written = readFile(board.listing());
    EXPECT_NE(written.find("Written afresh"), std::string::npos) << written;
    EXPECT_EQ(written.substr(written.size() - std::min(written.size(), rest.size())), rest);
    if (programEnd) {
      EXPECT_EQ(endText, "area 7's listing C:\\FILES\\dozidod.avo was completed from the backup");
    }
    // The lock went with the pass: the next one over the area runs.
    PassRequest next;
    next.area = chosenArea();
    EXPECT_EQ(runAreaPass(next).end, PassEnd::Replaced);
  }
}

namespace {
// Saves every listed file afresh and notes the area it was told of.
struct AreaNotingOperator final : PassOperator {
  std::string opened;
  void areaOpened(const char* number, const char* name, bool cdRom) override {
    opened = std::string(number) + " " + name + (cdRom ? " cd-rom" : "");
  }
  EntryDecision existingFile(const EntryInHand&) override {
    setDescription({{0, "Written afresh"}});
    return saveWords(description.DescriptionBuffer);
  }
  EntryDecision missingFile(const EntryInHand&) override { return {EntryAction::Keep}; }
  EntryDecision newFile(const EntryInHand&) override { return {EntryAction::LeaveOut}; }
};
}  // namespace

// The pass works on the area its request names, whatever area record the
// selection screen read last: its listing, its files' sizes, its number in
// what the pass tells.
TEST(AreaPass, TheRequestsAreaIsTheOneProcessed) {
  Board board;
  const std::string other = board.dir.path + "/OTHER/";
  std::filesystem::create_directory(other);
  writeFile(other + "size.zip", "12345");
  const std::string listed = "SIZE.ZIP  1 01-01-90  Old words\r\n";
  writeFile(other + "dozidod.avo", listed);
  board.file("SIZE.ZIP", "1");
  writeFile(board.listing(), listed);
  AreaNotingOperator noting;
  PassRequest request;
  request.area = AreaRecord{"12", "Other Games", "C:\\OTHER\\", false, false};
  request.passOperator = &noting;
  PassResult result = runAreaPass(request);
  ASSERT_EQ(result.end, PassEnd::Replaced);
  EXPECT_EQ(noting.opened, "12 Other Games");
  EXPECT_EQ(result.listingName, "C:\\OTHER\\dozidod.avo");
  std::string written = readFile(other + "dozidod.avo");
  EXPECT_EQ(written.rfind("SIZE.ZIP        0,005  ", 0), 0u) << written;
  EXPECT_NE(written.find("Written afresh"), std::string::npos) << written;
  EXPECT_EQ(readFile(board.listing()), listed) << "the area the screen read last is left alone";
  EXPECT_EQ(messageText(passMessage(result, "12")), "No More Files Found In File Area #12");
}
