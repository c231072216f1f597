/*
 * Runs the program inside the test process with keys scripted in advance, then judges it by the
 * headless screen, the closing text and the files in a scratch directory. The first half covers
 * reading the configuration and the area database, the second the dialog that writes a
 * configuration. Each run follows a freshProgram, and keys are scripted after that call because it
 * replaces the headless state. A script that runs dry throws ScriptExhausted, which some tests use
 * to halt the dialog at a question.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "config/config.h"
#include "areas/area_file.h"
#include "console/console.h"
#include "platform/headless.h"
#include "tests/test_support.h"

namespace {
// Zeroed records of 256 bytes, with `extra` bytes of an incomplete one behind them: records(3,
// 232) is 1000 bytes long.
std::string records(int count, int extra = 0) { return std::string(count * 256 + extra, '\0'); }
}  // namespace

TEST(StartUp, MissingConfigurationIsFatal) {
  ScratchDir dir;
  freshProgram();
  EXPECT_EQ(runWith({}), 1);
  EXPECT_EQ(rowText(9, 1, 27), "Error Opening REZEVORI.CFG!");
  // Mind the argument order: cellAttribute takes column then row, rowText takes row, column and
  // length. 0x8E is blinking yellow on black, and the next check wants the current attribute back
  // at plain bright white.
  EXPECT_EQ(cellAttribute(1, 9), 0x8E);
  EXPECT_EQ(console.attribute, 0x0F);
  EXPECT_EQ(console.bellsPending, 2);
  EXPECT_EQ(console.closingText, "Error Opening REZEVORI.CFG!: REZEVORI.CFG: No such file or directory");
  EXPECT_TRUE(console.closingIsError);

  freshProgram();
  EXPECT_EQ(runWith({"OTHER.CFG", "x", "y"}), 1);
  EXPECT_EQ(rowText(9, 1, 24), "Error Opening OTHER.CFG!");
}

TEST(StartUp, MissingAreaDatabaseNamesItsPath) {
  ScratchDir dir;
  writeFile("REZEVORI.CFG", "NOWHERE\\QWFAREA.DAT\r\nDISPLAY\\\r\nN\r\n");
  freshProgram();
  EXPECT_EQ(runWith({}), 1);
  EXPECT_EQ(rowText(9, 1, 34), "Error Opening NOWHERE\\QWFAREA.DAT!");
  EXPECT_EQ(cellAttribute(1, 9), 0x8E);

  writeFile("SHORT.CFG", "");  // no lines at all: an empty database name
  freshProgram();
  // The name is given in lower case while the file is SHORT.CFG, so this also relies on lookup
  // that ignores case.
  EXPECT_EQ(runWith({"short.cfg"}), 1);
  EXPECT_EQ(rowText(9, 1, 15), "Error Opening !");
  const std::string emptyFirstLine = "Error Opening !: the configuration's first line (the area database) is empty";
  EXPECT_EQ(console.closingText, emptyFirstLine);

  writeFile("BLANK.CFG", "\r\nDISPLAY\\\r\nN\r\n");  // the other lines there
  freshProgram();
  EXPECT_EQ(runWith({"BLANK.CFG"}), 1);
  EXPECT_EQ(console.closingText, emptyFirstLine);
  // Batch says the same on standard error.
  std::string batch = shellOutput(rezevoriBinary() + " --batch all BLANK.CFG </dev/null 2>&1; echo status=$?");
  EXPECT_EQ(batch, "rezevori: " + emptyFirstLine + "\nstatus=1\n");
}

TEST(StartUp, ConfigurationLines) {
  // The overlong cases show the limits: 300 x's are cut to 257, and YESNO to the three characters
  // YES. Exactly 257 y's fit, and the line after them must not be lost. After B and Ctrl-Z even
  // the N on the third line is unread, so that answer is empty.
  struct Case {
    std::string file;
    std::string area, display, cdRom;
  } cases[] = {
      {"A.DAT\r\nD:\\QW\\DISPLAY\\\r\nN\r\n", "A.DAT", "D:\\QW\\DISPLAY\\", "N"},
      {"A.DAT\nDISP\\\nN", "A.DAT", "DISP\\", "N"},  // last line without a line feed
      {"A.DAT\r\nDISP\\\r\nYES\r\n", "A.DAT", "DISP\\", "YES"},
      {"A.DAT\r\n", "A.DAT", "", ""},
      {"A.DAT\r\nB\x1A" "C\r\nN\r\n", "A.DAT", "B", ""},  // Ctrl-Z ends the file
      // an overlong line: the rest is dropped, the next value is the next line
      {std::string(300, 'x') + "\r\nDISP\\\r\nYESNO\r\nmore\r\n", std::string(257, 'x'), "DISP\\", "YES"},
      {std::string(257, 'y') + "\nDISP\\\nN\n", std::string(257, 'y'), "DISP\\", "N"},
  };
  for (auto& c : cases) {
    ScratchDir dir;
    writeFile("REZEVORI.CFG", c.file);
    freshProgram();
    ASSERT_TRUE(loadConfiguration("REZEVORI.CFG"));
    EXPECT_EQ(programConfig.AreaFilePath, c.area);
    EXPECT_EQ(programConfig.DisplayPath, c.display);
    EXPECT_EQ(programConfig.CdRomAnswer, c.cdRom);
  }
}

TEST(StartUp, AreaCountAndOrderlyEnd) {
  // 1000 bytes hold three whole records and 232 bytes of a fourth, which is not counted. An empty
  // database is no error and gives 0.
  for (auto [bytes, count] : {std::pair{records(3, 232), 3}, {records(0), 0}, {records(42), 42}}) {
    ScratchDir dir;
    writeFile("QWFAREA.DAT", bytes);
    writeFile("REZEVORI.CFG", "qwfarea.dat\r\nDISPLAY\\\r\nN\r\n");
    freshProgram();
    scriptKey(Key::Esc);
    EXPECT_EQ(runWith({}), 0);
    // The count outlives the run because runWith leaves the program state as it ended; the next
    // freshProgram clears it.
    EXPECT_EQ(areas.AreaCount, count);
    EXPECT_EQ(areas.AreaFile, nullptr);  // closed at the end
  }
}

TEST(StartUp, ArgumentCountsChooseTheMode) {
  ScratchDir dir;
  writeFile("QWFAREA.DAT", records(1));
  writeFile("MY.CFG", "QWFAREA.DAT\r\n\r\nY\r\n");
  freshProgram();
  scriptKey(Key::Esc);
  // Creation needs exactly two arguments, the second beginning with c in either case. With a third
  // one the file is taken as an ordinary configuration, and Esc ends the program.
  EXPECT_EQ(runWith({"MY.CFG", "C", "extra"}), 0);  // three arguments: no creation
  EXPECT_EQ(readFile("MY.CFG"), "QWFAREA.DAT\r\n\r\nY\r\n");

  freshProgram();
  scriptText("y");  // MY.CFG exists: overwrite? y
  scriptText("\r");
  // One string answers all three questions, each carriage return ending one answer.
  scriptText("C:\\A.DAT\rC:\\D\\\rY\r");
  EXPECT_EQ(runWith({"MY.CFG", "create"}), 0);  // a second argument beginning with c
  EXPECT_EQ(readFile("MY.CFG"), "C:\\A.DAT\r\nC:\\D\\\r\nY\r\n");
}

TEST(ConfigurationDialog, WritesExactlyTheThreeAnswers) {
  ScratchDir dir;
  freshProgram();
  scriptText("C:\\QW\\QWFAREA.DAT\rC:\\QW\\DISPLAY\\\rN\r");
  EXPECT_EQ(runWith({"NEW.CFG", "c"}), 0);
  EXPECT_EQ(readFile("NEW.CFG"), "C:\\QW\\QWFAREA.DAT\r\nC:\\QW\\DISPLAY\\\r\nN\r\n");
  EXPECT_EQ(rowText(20, 1, 44), "All Done....Program Usage:  REZEVORI NEW.CFG");
  // The mask 0x8F drops the background bits, leaving blink and foreground: bright white, not
  // blinking.
  EXPECT_EQ(cellAttribute(1, 20) & 0x8F, 0x0F);
  EXPECT_EQ(console.closingText, "All Done....Program Usage:  REZEVORI NEW.CFG");
  EXPECT_FALSE(console.closingIsError);
  // the last question is what rows 10 and 11 show
  EXPECT_EQ(rowText(10, 1, 28), "Include CD-ROM Areas? [Y/N]:");
  EXPECT_EQ(cellAttribute(1, 10) & 0x0F, 0x0C);
  EXPECT_EQ(rowText(11, 1, 2), "N ");
}

TEST(ConfigurationDialog, PromptsAndColours) {
  ScratchDir dir;
  freshProgram();
  scriptText("A\r");
  // Having no more keys stops the dialog with its second question still on the screen, where it
  // can be examined.
  EXPECT_THROW(runWith({"NEW.CFG", "C"}), ScriptExhausted);  // waiting on the second question
  // This prompt has 67 characters and the first one 70, so the 13 blanks prove that the remains of
  // the first were cleared.
  EXPECT_EQ(rowText(10, 1, 80), std::string("Enter Path to Qwfiles.<x> [i.e.  C:\\QW\\DISPLAY\\] (1-65 Characters):") +
                                    std::string(13, ' '));
  EXPECT_EQ(cellAttribute(1, 10) & 0x0F, 0x0E);
  // Column 26 is the blank before the bracketed example, and column 50 the parenthesis that opens
  // the length hint, where the prompt's yellow is back.
  EXPECT_EQ(cellAttribute(26, 10) & 0x0F, 0x0F);
  EXPECT_EQ(cellAttribute(50, 10) & 0x0F, 0x0E);
  EXPECT_EQ(cursorColumn(), 1);
  EXPECT_EQ(cursorRow(), 11);

  freshProgram();
  EXPECT_THROW(runWith({"OTHER.CFG", "C"}), ScriptExhausted);
  EXPECT_EQ(rowText(10, 1, 70),
            "Enter Path to Qwfarea.dat [i.e.  C:\\QW\\QWFAREA.DAT] (1-65 Characters):");
  EXPECT_EQ(cellAttribute(1, 10) & 0x0F, 0x0C);
}

TEST(ConfigurationDialog, LongAnswersAndEmptyThirdLine) {
  ScratchDir dir;
  freshProgram();
  // The 66th a is dropped without ending the answer; it still takes the carriage return to move
  // on. The third answer is empty and yet must be written as a line of its own.
  scriptText(std::string(66, 'a') + "\r" + std::string(65, 'b') + "\r\r");
  EXPECT_EQ(runWith({"NEW.CFG", "c"}), 0);
  EXPECT_EQ(readFile("NEW.CFG"), std::string(65, 'a') + "\r\n" + std::string(65, 'b') + "\r\n\r\n");
  freshProgram();
  ASSERT_TRUE(loadConfiguration("NEW.CFG"));
  EXPECT_EQ(programConfig.CdRomAnswer, std::string());
}

TEST(ConfigurationDialog, ControlBytesAreNotTaken) {
  // Stored, a line feed or a Ctrl-Z would split or end the three-line file.
  ScratchDir dir;
  freshProgram();
  // The line feed and the Ctrl-Z vanish from the middle and the end, giving C:\QW\A.DAT. In the
  // next answer Tab, Escape and two other control bytes go the same way, leaving D\.
  scriptText("C:\\QW\n\\A.DAT\x1A\r");
  scriptText("D\t\x1B\x01\x1F\\\r");
  scriptText("\nN\r");
  EXPECT_EQ(runWith({"NEW.CFG", "c"}), 0);
  EXPECT_EQ(readFile("NEW.CFG"), "C:\\QW\\A.DAT\r\nD\\\r\nN\r\n");
  EXPECT_EQ(rowText(11, 1, 2), "N ") << "nothing echoed for the control byte";

  // The dialog's own keys still act, code page 437 bytes are typed.
  freshProgram();
  // Backspace takes back the B, so AC remains. In the second answer it removes 0x84, and 0x81 is
  // kept as one byte.
  scriptText("AB\x08" "C\r");
  scriptKeys({0x0084, Key::Backspace, 0x0081, Key::Enter});
  scriptText("\x0A\r");  // only a refused byte: an empty third line
  EXPECT_EQ(runWith({"OTHER.CFG", "c"}), 0);
  EXPECT_EQ(readFile("OTHER.CFG"), "AC\r\n\x81\r\n\r\n");

  // The overwrite question: a control byte is no answer, so it is asked again.
  freshProgram();
  // The refused byte leaves an empty answer when Enter comes, so the question returns and the n
  // that follows keeps the file.
  scriptText("\x19\rn\r");
  EXPECT_EQ(runWith({"OTHER.CFG", "c"}), 0);
  EXPECT_EQ(readFile("OTHER.CFG"), "AC\r\n\x81\r\n\r\n");
  EXPECT_EQ(rowText(12, 1, 38), "Do you wish to Overwrite it? [Y/N]:  n");
}

TEST(ConfigurationDialog, OverwriteQuestion) {
  ScratchDir dir;
  writeFile("OLD.CFG", "keep\r\n");
  freshProgram();
  scriptText("n\r");
  EXPECT_EQ(runWith({"OLD.CFG", "c"}), 0);
  EXPECT_EQ(readFile("OLD.CFG"), "keep\r\n");
  EXPECT_EQ(rowText(11, 1, 25), "OLD.CFG already exists!  ");
  EXPECT_EQ(cellAttribute(1, 11), 0x8E);
  EXPECT_EQ(rowText(12, 1, 38), "Do you wish to Overwrite it? [Y/N]:  n");

  freshProgram();
  // An x and an empty answer are both turned down before the y is accepted. The path questions
  // then begin with P1.
  scriptText("x\r\ry\r");  // asked three times
  scriptText("P1\rP2\rY\r");
  EXPECT_EQ(runWith({"OLD.CFG", "c"}), 0);
  EXPECT_EQ(readFile("OLD.CFG"), "P1\r\nP2\r\nY\r\n");
}

TEST(ConfigurationDialog, UnwritablePathFails) {
  ScratchDir dir;
  freshProgram();
  // No keys are scripted, so the error has to come before the first question; a dialog that asked
  // first would throw ScriptExhausted instead.
  EXPECT_EQ(runWith({"NO\\SUCH\\DIR\\NEW.CFG", "c"}), 1);
  EXPECT_EQ(rowText(12, 1, 34), "Error Opening NO\\SUCH\\DIR\\NEW.CFG!");
  EXPECT_EQ(cellAttribute(1, 12), 0x8E);
  EXPECT_TRUE(console.closingIsError);
  EXPECT_FALSE(std::filesystem::exists("NO"));
}
