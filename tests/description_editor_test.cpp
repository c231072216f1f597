/*
 * Drives the description editor with scripted keys and mouse clicks on a headless console and
 * compares the line buffer, screen cells, cursor and returned decision with fixed values. A case
 * builds an Editor, which resets the program and lays out the file in hand, then queues its input
 * and calls open(). The order matters: open() runs the editor until it returns or the script is
 * used up, so input and settings such as the mouse must be in place before it. Results are read
 * from the shared globals (description, console, input, stepPass()), which keep the state in which
 * the editor stopped.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/input.h"
#include "console/keyhelp.h"
#include "description/buffer.h"
#include "description/editor.h"
#include "filelist/pass_state.h"
#include "filelist/pass.h"
#include "filelist/pass_operator.h"
#include "tests/step_pass.h"
#include "fullscreen/screen_operator.h"
#include "platform/headless.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {
using Lines = std::vector<std::string>;

// Returned means the editor gave a decision. Waiting means the script ran out while the editor
// still wanted input, which is how a test looks at the screen in the middle of editing. Ended
// means ProgramEnd was thrown.
enum class Outcome { Returned, Waiting, Ended };

// The editor screen with a file in hand whose description is `diz`, lying
// in the working directory as the unpacker would leave it.
struct Editor {
  // A member, so it exists before the constructor body writes FILE_ID.DIZ by its relative name,
  // and lasts as long as the Editor.
  ScratchDir scratch;
  // Stays -1 unless open() catches a ProgramEnd.
  int endStatus = -1;
  // Tells a decision the editor returned from the default one that is still there after Waiting or
  // Ended.
  bool decided = false;
  EntryDecision decision;
  explicit Editor(const std::string& diz) {
    freshProgram();
    setAttribute(0x3F);
    clearScreen();
    // These facts make up the file line on row 16. Month 5 and day 4 differ, so the expected
    // "05-04-96" would show the two being swapped.
    std::snprintf(stepPass().entry.file.facts.sizeText, sizeof stepPass().entry.file.facts.sizeText, "12,345");
    stepPass().entry.file.facts.month = 5;
    stepPass().entry.file.facts.day = 4;
    std::snprintf(stepPass().entry.file.facts.yearText, sizeof stepPass().entry.file.facts.yearText, "96");
    // An empty string writes no file at all. Tests use that for a missing description, or when the
    // description is to come from an archive.
    if (!diz.empty()) writeFile("FILE_ID.DIZ", diz);
  }
  // Runs the editor on the script given so far.
  Outcome open(const char* name = "GAME.TXT") {
    // With the default .TXT name no unpacker runs, so the description is the FILE_ID.DIZ in the
    // working directory. A .ZIP name is looked up through this path.
    std::snprintf(stepPass().entry.ArchivePath, sizeof stepPass().entry.ArchivePath, "C:\\FILES\\%s", name);
    // Running out of script unwinds the editor by exception. The assignment to decision is then
    // skipped, but buffer, cells and cursor stay as the last key left them.
    try {
      decision = screenOperator().existingFile(EntryInHand{name, stepPass().entry.file.facts, stepPass().entry.ArchivePath, "", 0, 0});
      decided = true;
      return Outcome::Returned;
    } catch (const ScriptExhausted&) {
      return Outcome::Waiting;
    } catch (const ProgramEnd& end) {
      endStatus = end.status;
      return Outcome::Ended;
    }
  }
};

// For a string of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
// empty. "AB  " gives 1 + 1 = 2 characters.
std::string trimmed(std::string s) { return s.substr(0, s.find_last_not_of(' ') + 1); }
// The text field is columns 35 to 78, 44 cells. Trailing blanks are lost here, so tests that care
// about them call rowText directly.
std::string shown(int row) { return trimmed(rowText(row, 35, 78)); }
// Reads up to the first zero byte; anything left behind it does not show in this string. n counts
// from 0 over the whole buffer, not from the top of the page.
std::string line(int n) { return description.DescriptionBuffer[n]; }

Lines numbered(int count) {
  Lines lines;
  for (int i = 1; i <= count; ++i) lines.push_back("Line " + std::to_string(i));
  return lines;
}
// The last line gets a line end too, and an empty first element gives a file that starts with an
// empty line.
std::string dizOf(const Lines& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

void expectCursor(int column, int row) {
  EXPECT_EQ(cursorColumn(), column);
  EXPECT_EQ(cursorRow(), row);
}

// Checks the full width of all five text rows, so the bar has to cover the cells behind the text
// and no second row may keep its colour. A failed ASSERT leaves this helper only; the calling test
// goes on.
void expectBarOn(int barRow) {
  for (int row = 16; row <= 20; ++row)
    for (int column = 35; column <= 78; ++column)
      ASSERT_EQ(cellAttribute(column, row), row == barRow ? 0x5F : 0x3F) << column << "," << row;
}

// Codes queue up behind input scripted earlier, so scriptText followed by keys is read in that
// order.
void keys(std::initializer_list<KeyCode> codes) { scriptKeys(codes); }
}  // namespace

TEST(DescriptionEditor, OpensWithTheFileLineAndTheFirstPage) {
  Editor editor(dizOf({"First line", "Second line"}));
  // Nothing is scripted, so the editor stops at its first wait for input and the opening screen
  // can be checked untouched.
  ASSERT_EQ(editor.open("GAME.TXT"), Outcome::Waiting);
  EXPECT_EQ(rowText(16, 2, 33), "GAME.TXT       12,345  05-04-96 ");
  EXPECT_STREQ(description.archiveExtension, ".TXT");
  EXPECT_EQ(shown(16), "First line");
  EXPECT_EQ(shown(17), "Second line");
  expectBarOn(16);
  expectCursor(35, 16);
  // The description file is deleted once loaded, while the editor is still open.
  EXPECT_FALSE(fs::exists("FILE_ID.DIZ"));
  EXPECT_FALSE(editor.decided);

  // the extension runs from the first dot; a name without one has none
  struct Case {
    const char* name;
    const char* extension;
  } cases[] = {{"README", ""}, {"A.B.ZIP", ".B.ZIP"}, {"TWELVE12.ARJ", ".ARJ"}, {"X.", "."}};
  for (auto c : cases) {
    Editor other(dizOf({"x"}));
    other.open(c.name);
    EXPECT_STREQ(description.archiveExtension, c.extension) << c.name;
  }
}

TEST(DescriptionEditor, NoDescriptionKeepsTheOldEntryWithoutWaiting) {
  for (const std::string& diz : {std::string(), std::string("\r\nSecond line only\r\n")}) {
    Editor editor(diz);
    EXPECT_EQ(editor.open("GAME.ZIP"), Outcome::Returned);  // nothing was read from the script
    EXPECT_EQ(editor.decision.action, EntryAction::Keep);
    EXPECT_EQ(rowText(22, 6, 65), "FILE_ID.DIZ or DESC.SDI NOT found...keeping old description!");
    // The file line is drawn although the editor does not open; the name is padded to 12 cells.
    EXPECT_EQ(rowText(16, 2, 13), "GAME.ZIP    ");
  }
}

TEST(DescriptionEditor, EscSkipsAndF2Saves) {
  {
    Editor editor(dizOf({"Kept as read"}));
    scriptText("new");
    // The x behind Esc must stay unread: the buffer still says "new" afterwards.
    keys({Key::Esc, 'x'});
    EXPECT_EQ(editor.open(), Outcome::Returned);
    EXPECT_EQ(editor.decision.action, EntryAction::Keep);
    EXPECT_EQ(line(0), "new");  // the buffer is left; the area pass writes the old entry
  }
  {
    Editor editor(dizOf({"Saved", "Two"}));
    // Set after the Editor is built, because its constructor calls freshProgram, and before
    // open(), which reads the input.
    headless.mousePresent = true;
    keys({Key::F2});
    EXPECT_EQ(editor.open(), Outcome::Returned);
    EXPECT_EQ(editor.decision.action, EntryAction::Save);
    EXPECT_FALSE(input.mouse.pointerShown);
    EXPECT_EQ(line(0), "Saved");
  }
  {
    // Backspace until line 0 is empty, then F2: the fixed text, the rest kept
    Editor editor(dizOf({"AB", "Other"}));
    keys({Key::End, Key::Right, Key::Backspace, Key::Backspace, Key::F2});
    EXPECT_EQ(editor.open(), Outcome::Returned);
    EXPECT_EQ(editor.decision.action, EntryAction::Save);
    EXPECT_EQ(line(0), "No Description Provided!");
    EXPECT_EQ(line(1), "Other");
  }
  {
    // with a mouse, Esc from the keyboard leaves the pointer shown
    Editor editor(dizOf({"x"}));
    headless.mousePresent = true;
    keys({Key::Esc});
    EXPECT_EQ(editor.open(), Outcome::Returned);
    EXPECT_TRUE(input.mouse.pointerShown);
  }
}

TEST(DescriptionEditor, F10StopsThePass) {
  Editor editor(dizOf({"x"}));
  keys({Key::F10});
  EXPECT_EQ(editor.open(), Outcome::Returned);
  EXPECT_EQ(editor.decision.action, EntryAction::Stop);
}

TEST(DescriptionEditor, TypingInTheFirstColumnStartsTheLineAnew) {
  // a size text this long runs the file line into column 34
  auto longLine = [](Editor& e) {
    // The size text belongs to the shared stepPass(), not to the Editor. This must run after the
    // constructor, which writes "12,345" there.
    std::snprintf(stepPass().entry.file.facts.sizeText, sizeof stepPass().entry.file.facts.sizeText, "3,000,000,000");
    (void)e;
  };
  {
    Editor editor(dizOf({"An old line that was here"}));
    longLine(editor);
    // First shows that column 34 does hold a character of the file line before anything is typed.
    // Without this, the blank expected there below would prove nothing.
    ASSERT_EQ(editor.open(), Outcome::Waiting);
    ASSERT_NE(cellChar(34, 16), ' ');
  }
  Editor editor(dizOf({"An old line that was here", "Next"}));
  longLine(editor);
  scriptText("Z");
  ASSERT_EQ(editor.open(), Outcome::Waiting);
  EXPECT_EQ(line(0), "Z");
  // Looks at the bytes behind the terminator, which a string comparison would miss. Remains of the
  // old line would come back to light once later typing overwrote the zero.
  for (int k = 1; k < DescriptionLineBytes; ++k) EXPECT_EQ(description.DescriptionBuffer[0][k], 0);
  // Starts one cell left of the text field: the blank in column 34, then Z, then 43 blanks up to
  // column 78.
  EXPECT_EQ(rowText(16, 34, 78), " Z" + std::string(43, ' '));
  // Column 34 is blanked too, but in the normal colour, since the bar begins at column 35.
  EXPECT_EQ(cellAttribute(34, 16), 0x3F);
  expectBarOn(16);
  expectCursor(36, 16);
  // Drawing the bar must put the current attribute back, or later output would take the bar's
  // colour.
  EXPECT_EQ(console.attribute, 0x3F);
  EXPECT_EQ(line(1), "Next");
}

TEST(DescriptionEditor, TypingOverwritesOneCellAndWrapsAtColumn78) {
  {
    Editor editor(dizOf({"ABCDEFGHIJ"}));
    // Column minus 35 is the index into the line: three Rights lead to column 38, index 3, so x
    // and y replace D and E and the cursor ends in column 40.
    keys({Key::Right, Key::Right, Key::Right});
    scriptText("xy");
    ASSERT_EQ(editor.open(), Outcome::Waiting);
    EXPECT_EQ(line(0), "ABCxyFGHIJ");
    EXPECT_EQ(shown(16), "ABCxyFGHIJ");
    expectCursor(40, 16);
  }
  {
    // 44 characters typed into row 20: the cursor goes on to row 16, same page
    Editor editor(dizOf(numbered(5)));
    // Down does not leave an empty line, so all five lines need text for the cursor to reach row
    // 20.
    keys({Key::Down, Key::Down, Key::Down, Key::Down});
    std::string typed;
    for (int i = 0; i < 44; ++i) typed += static_cast<char>('a' + i % 26);
    scriptText(typed);
    ASSERT_EQ(editor.open(), Outcome::Waiting);
    EXPECT_EQ(line(4), typed);
    EXPECT_EQ(rowText(20, 35, 78), typed);
    expectCursor(35, 16);
    expectBarOn(16);
    EXPECT_EQ(description.editorPage, 0);
    EXPECT_EQ(line(0), "Line 1");
  }
  {
    // typed behind the end of the text: the cells between become blanks
    Editor editor(dizOf({"ABC", "Two"}));
    // Five Rights lead to column 40, index 5, while ABC ends at index 2. Indexes 3 and 4 must
    // become blanks, since a zero byte there would end the line before the X.
    keys({Key::Right, Key::Right, Key::Right, Key::Right, Key::Right});
    scriptText("X");
    keys({Key::F2});
    ASSERT_EQ(editor.open(), Outcome::Returned);
    EXPECT_EQ(line(0), "ABC  X");
    EXPECT_EQ(rowText(16, 35, 41), "ABC  X ");
    for (int column = 35; column <= 78; ++column) EXPECT_EQ(cellAttribute(column, 16), 0x5F) << column;
  }
  {
    // the same from Left in column 35, into column 78 of an empty line
    Editor editor(dizOf({"Top"}));
    keys({Key::Left});
    scriptText("Q");
    ASSERT_EQ(editor.open(), Outcome::Waiting);
    EXPECT_EQ(line(4), std::string(43, ' ') + "Q");
    expectCursor(35, 16);
    expectBarOn(16);
  }
}

TEST(DescriptionEditor, KeysThatTypeNothing) {
  // The low byte of a code is the character and the high byte the scan code. None of these may
  // change the text or move the cursor.
  const KeyCode ignored[] = {
      Key::CtrlH, 0x0E7F /* DEL character */, 0x00E1 /* code page 437 letter */, 0x0000,
      Key::Delete, Key::Insert, Key::F4, Key::F5, Key::F7, Key::F8, Key::F9, Key::F11, Key::F12,
      Key::Tab, 0x1C0A /* Ctrl+Enter */, Key::Center, 0x011C,
  };
  for (KeyCode key : ignored) {
    Editor editor(dizOf({"ABCDEF", "GHI"}));
    // The two Rights leave column 35 first, so a key wrongly taken as a character would overwrite
    // C in column 37 instead of starting the line anew.
    keys({Key::Right, Key::Right, key});
    ASSERT_EQ(editor.open(), Outcome::Waiting);
    EXPECT_EQ(line(0), "ABCDEF") << std::hex << key;
    EXPECT_EQ(line(1), "GHI") << std::hex << key;
    EXPECT_EQ(shown(16), "ABCDEF") << std::hex << key;
    expectCursor(37, 16);
    expectBarOn(16);
  }
  // a keypad digit with Num Lock is a digit, though its scan code is End's or Home's
  Editor editor(dizOf({"ABCDEF"}));
  // 0x4F31 carries '1' and 0x4737 carries '7' in the low byte. They replace B and C at indexes 1
  // and 2.
  keys({Key::Right, 0x4F31, 0x4737});
  ASSERT_EQ(editor.open(), Outcome::Waiting);
  EXPECT_EQ(line(0), "A17DEF");
}

TEST(DescriptionEditor, HomeEndAndBackspace) {
  {
    // in column 35 of an empty line none of them moves anything
    Editor editor(dizOf({"One", "Two"}));
    keys({Key::Down, Key::Down, Key::Home, Key::End, Key::Backspace, Key::Left, Key::Right});
    ASSERT_EQ(editor.open(), Outcome::Waiting);
    expectCursor(35, 18);
    expectBarOn(18);
    EXPECT_EQ(line(2), "");
  }
  {
    Editor editor(dizOf({std::string(44, 'w')}));
    // End goes onto the last character, not behind it: 35 + 44 - 1 = 78.
    keys({Key::End});
    ASSERT_EQ(editor.open(), Outcome::Waiting);
    expectCursor(78, 16);
  }
  {
    // End in column 78 does nothing, also on a shorter line; Home goes back
    Editor editor(dizOf({"ABC", "DEF"}));
    // Left from column 35 of row 17 leads to column 78 of row 16. On ABC, End would otherwise have
    // gone back to column 37.
    keys({Key::Down, Key::Left, Key::End});
    ASSERT_EQ(editor.open(), Outcome::Waiting);
    expectCursor(78, 16);
  }
  {
    Editor editor(dizOf({"ABC", "DEF"}));
    keys({Key::Right, Key::Right, Key::Right, Key::Right, Key::End, Key::Home});
    ASSERT_EQ(editor.open(), Outcome::Waiting);
    expectCursor(35, 16);
  }
  {
    // ABC, cursor in column 38 right behind it: C goes, the cursor to 37
    Editor editor(dizOf({"ABC"}));
    keys({Key::End, Key::Right, Key::Backspace});
    ASSERT_EQ(editor.open(), Outcome::Waiting);
    EXPECT_EQ(line(0), "AB");
    expectCursor(37, 16);
    // The freed cell becomes blank but keeps the bar's colour, and the current attribute is back
    // to normal afterwards.
    EXPECT_EQ(cellChar(37, 16), ' ');
    EXPECT_EQ(cellAttribute(37, 16), 0x5F);
    EXPECT_EQ(console.attribute, 0x3F);
  }
  {
    // ABC, cursor in column 36 on B: nothing
    Editor editor(dizOf({"ABC"}));
    keys({Key::Right, Key::Backspace});
    ASSERT_EQ(editor.open(), Outcome::Waiting);
    EXPECT_EQ(line(0), "ABC");
    EXPECT_EQ(shown(16), "ABC");
    expectCursor(36, 16);
  }
  {
    // in column 78: the 44th character first, then the 43rd from the cell before
    std::string full(44, 'm');
    full[42] = 'y';
    full[43] = 'z';
    Editor editor(dizOf({full}));
    // The cursor cannot stand behind a full line, so in column 78 Backspace takes z from under it
    // and stays. What is left ends in y, index 42.
    keys({Key::End, Key::Backspace});
    ASSERT_EQ(editor.open(), Outcome::Waiting);
    EXPECT_EQ(line(0), full.substr(0, 43));
    expectCursor(78, 16);
    EXPECT_EQ(cellChar(78, 16), ' ');
    EXPECT_EQ(cellAttribute(78, 16), 0x5F);
  }
  {
    std::string full(44, 'm');
    Editor editor(dizOf({full}));
    // After the first Backspace the text ends in column 77, so the cursor is now right behind it.
    // The second works as on a shorter line, taking that character and moving to column 77.
    keys({Key::End, Key::Backspace, Key::Backspace});
    ASSERT_EQ(editor.open(), Outcome::Waiting);
    EXPECT_EQ(line(0), full.substr(0, 42));
    expectCursor(77, 16);
    EXPECT_EQ(rowText(16, 77, 78), "  ");
    EXPECT_EQ(cellAttribute(77, 16), 0x5F);
    EXPECT_EQ(cellAttribute(78, 16), 0x5F);
  }
  {
    // Backspace never leaves the row nor joins lines
    Editor editor(dizOf({"AB", "CD"}));
    // The first two Backspaces empty the line and bring the cursor to column 35. The last two must
    // do nothing there.
    keys({Key::Down, Key::Right, Key::Right, Key::Backspace, Key::Backspace, Key::Backspace, Key::Backspace});
    ASSERT_EQ(editor.open(), Outcome::Waiting);
    EXPECT_EQ(line(0), "AB");
    EXPECT_EQ(line(1), "");
    expectCursor(35, 17);
  }
}

TEST(DescriptionEditor, MovingBetweenRows) {
  struct Case {
    const char* what;
    Lines description;
    std::vector<KeyCode> keys;
    int column, row;
  } cases[] = {
      {"Down goes to column 35 of the next row", {"Alpha", "Beta"}, {Key::Right, Key::Down}, 35, 17},
      {"Enter as Down", {"Alpha", "Beta"}, {Key::Enter}, 35, 17},
      {"Down on an empty line: nothing", {"Alpha"}, {Key::Down, Key::Right, Key::Down}, 35, 17},
      {"Enter on an empty line: nothing", {"Alpha"}, {Key::Enter, Key::Enter}, 35, 17},
      {"Down on row 20 wraps to row 16", numbered(5), {Key::Down, Key::Down, Key::Down, Key::Down, Key::Down}, 35, 16},
      {"Up on row 16 needs text on row 20", numbered(4), {Key::Up}, 35, 16},
      {"Up on row 16 goes to row 20", numbered(5), {Key::Up}, 35, 20},
      {"Up from row 18", numbered(3), {Key::Down, Key::Down, Key::Right, Key::Up}, 35, 17},
      {"Up onto an empty line: nothing", {"", "x"}, {}, 35, 16},
      {"Left in column 35 of row 16 goes to column 78 of row 20", {"Alpha"}, {Key::Left}, 78, 20},
      {"Left one column", {"Alpha"}, {Key::Right, Key::Right, Key::Left}, 36, 16},
      {"Right beyond the text", {"AB"}, {Key::Right, Key::Right, Key::Right, Key::Right}, 39, 16},
      {"Right in column 78 goes to row 17", {std::string(44, 'r')}, {Key::End, Key::Right}, 35, 17},
      {"Right on an empty line: nothing", {"x"}, {Key::Left, Key::Right}, 78, 20},
  };
  for (auto& c : cases) {
    Editor editor(dizOf(c.description));
    for (KeyCode k : c.keys) scriptKey(k);
    Outcome outcome = editor.open();
    // An empty first line counts as no description, so open() returns without any editing and
    // there is no cursor position to compare.
    if (c.description[0].empty()) {
      EXPECT_EQ(outcome, Outcome::Returned) << c.what;  // the editor did not open
      continue;
    }
    ASSERT_EQ(outcome, Outcome::Waiting) << c.what;
    EXPECT_EQ(cursorColumn(), c.column) << c.what;
    EXPECT_EQ(cursorRow(), c.row) << c.what;
    expectBarOn(c.row);
    // Wrapping between rows 16 and 20 stays on the same page.
    EXPECT_EQ(description.editorPage, 0) << c.what;
  }
}

TEST(DescriptionEditor, PagesTurnOnlyFromFullPages) {
  {
    Editor editor(dizOf(numbered(3)));
    // A page turn would put the cursor on row 16. Going to row 17 first makes a turn visible even
    // if the page number came back to 0.
    keys({Key::Down, Key::PgDn, Key::PgUp});
    ASSERT_EQ(editor.open(), Outcome::Waiting);
    EXPECT_EQ(description.editorPage, 0);
    expectCursor(35, 17);
  }
  {
    Editor editor(dizOf(numbered(5)));
    keys({Key::Down, Key::Right, Key::PgDn});
    ASSERT_EQ(editor.open(), Outcome::Waiting);
    EXPECT_EQ(description.editorPage, 1);
    // The first shown line is the page times five, counted from 0, while the message counts from
    // 1: page 1 starts at 5 and reads 6-10.
    EXPECT_EQ(description.firstShownLine, 5);
    expectCursor(35, 16);
    EXPECT_EQ(trimmed(rowText(22, 6, 74)), "Currenly On Description Lines 6-10");
    // on the empty page the lines can be typed into
  }
  {
    Editor editor(dizOf(numbered(120)));
    keys({Key::PgUp, Key::Down});
    ASSERT_EQ(editor.open(), Outcome::Waiting);
    EXPECT_EQ(description.editorPage, 19);
    EXPECT_EQ(shown(16), "Line 96");
    EXPECT_EQ(shown(20), "Line 100");
    EXPECT_EQ(trimmed(rowText(22, 6, 74)), "Currenly On Description Lines 96-100");
    expectCursor(35, 17);
  }
  {
    Editor editor(dizOf(numbered(100)));
    // Goes from page 0 back to 19, then forward to 0 and 1, so the wrap is tested in both
    // directions.
    keys({Key::PgUp, Key::PgDn, Key::PgDn});
    ASSERT_EQ(editor.open(), Outcome::Waiting);
    EXPECT_EQ(description.editorPage, 1);
    EXPECT_EQ(shown(16), "Line 6");
  }
}

TEST(DescriptionEditor, F1ShowsTheNextKeyAndLeavesTheCursor) {
  Editor editor(dizOf({"Alpha", "Beta"}));
  // Sets a known starting entry; two presses of F1 then bring it to 2.
  keyHelpLine.entryIndex = 0;
  keys({Key::Down, Key::Right, Key::Right, Key::F1, Key::F1});
  ASSERT_EQ(editor.open(), Outcome::Waiting);
  EXPECT_EQ(rowText(8, 38, 75), "   <F3> - Change Description Format   ");
  EXPECT_EQ(keyHelpLine.entryIndex, 2);
  expectCursor(37, 17);
  expectBarOn(17);
}

namespace {
// A ZIP in C:\FILES\ made with zip, so that every load unpacks it afresh.
void zipInFiles(Editor& editor, const std::string& name, const std::string& diz) {
  std::string files = editor.scratch.path + "/FILES";
  fs::create_directories(files);
  writeFile(files + "/FILE_ID.DIZ", diz);
  // zip -m moves the member into the archive and deletes the loose file, so the archive is the one
  // source left.
  std::string command = "cd '" + files + "' && zip -q -m '" + name + "' FILE_ID.DIZ";
  ASSERT_EQ(std::system(command.c_str()), 0);
  setenv("REZEVORI_DRIVES", ("C=" + editor.scratch.path).c_str(), 1);
}
}  // namespace

TEST(DescriptionEditor, F3ChangesTheFormatAndF6ReadsAgain) {
  {
    // No loose FILE_ID.DIZ is written, so the first load as well as each reload has to come from
    // the archive.
    Editor editor("");
    zipInFiles(editor, "GAME.ZIP", "ABC\r\nDEF\r\n");
    scriptText("typed");
    keys({Key::F3});
    ASSERT_EQ(editor.open("GAME.ZIP"), Outcome::Waiting);
    EXPECT_EQ(description.descriptionFormat, Joined);
    EXPECT_EQ(line(0), "ABC DEF ");  // loaded afresh: the typing is gone
    EXPECT_EQ(line(1), "");
    expectCursor(35, 16);
    expectBarOn(16);
  }
  {
    Editor editor("");
    zipInFiles(editor, "GAME.ZIP", "ABC\r\nDEF\r\n");
    keys({Key::F3, Key::F3});
    ASSERT_EQ(editor.open("GAME.ZIP"), Outcome::Waiting);
    EXPECT_EQ(description.descriptionFormat, LineByLine);
    EXPECT_EQ(line(0), "ABC");
    EXPECT_EQ(line(1), "DEF");
    EXPECT_FALSE(fs::exists("FILE_ID.DIZ"));
  }
  {
    // a reload keeps the page on screen
    Editor editor("");
    zipInFiles(editor, "PAGES.ZIP", dizOf(numbered(12)));
    keys({Key::PgDn, Key::Down, 'x', Key::F6});
    ASSERT_EQ(editor.open("PAGES.ZIP"), Outcome::Waiting);
    EXPECT_EQ(description.editorPage, 1);
    EXPECT_EQ(shown(16), "Line 6");
    EXPECT_EQ(shown(17), "Line 7");
    expectCursor(35, 16);
    EXPECT_EQ(trimmed(rowText(22, 6, 74)), "FOUND Description file..attempting to Extract Data!!!");
  }
  {
    // after F6 of a file that has gone, line 0 is empty and editing goes on
    Editor editor(dizOf({"Only once"}));
    keys({Key::F6, Key::F2});
    ASSERT_EQ(editor.open("GAME.TXT"), Outcome::Returned);
    EXPECT_EQ(line(0), "No Description Provided!");
  }
  unsetenv("REZEVORI_DRIVES");
}

// A run started with --description-format wrap: F3 goes to joined and back
// to wrap, never to the cut lines.
TEST(DescriptionEditor, F3TurnsBackToTheRunsLineFormat) {
  // The first line has 45 characters, one more than fits. Wrapped breaks it at the blank before
  // "dogs!"; Joined fills 43 cells, up to "dog", and carries "s!" on to the next line.
  const std::string diz = "The quick brown fox jumps over the lazy dogs!\r\nDEF\r\n";
  struct Case {
    std::vector<KeyCode> keys;
    DescriptionFormat format;
    std::vector<std::string> lines;
  } cases[] = {
      {{}, Wrapped, {"The quick brown fox jumps over the lazy", "dogs!", "DEF"}},
      {{Key::F3}, Joined, {"The quick brown fox jumps over the lazy dog", "s! DEF "}},
      {{Key::F3, Key::F3}, Wrapped, {"The quick brown fox jumps over the lazy", "dogs!", "DEF"}},
  };
  for (const Case& c : cases) {
    Editor editor("");
    // descriptionFormat is the format in use and lineFormat the one F3 returns to from Joined.
    // Both are set after the constructor and before the first load.
    description.descriptionFormat = description.lineFormat = Wrapped;
    zipInFiles(editor, "FOX.ZIP", diz);
    for (KeyCode key : c.keys) scriptKey(key);
    ASSERT_EQ(editor.open("FOX.ZIP"), Outcome::Waiting);
    EXPECT_EQ(description.descriptionFormat, c.format);
    for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(line(static_cast<int>(i)), c.lines[i]) << i;
    // The line behind the last expected one must be empty, so a shorter result leaves no line of
    // the previous load.
    EXPECT_EQ(line(static_cast<int>(c.lines.size())), "");
  }
  unsetenv("REZEVORI_DRIVES");
}

// Calls the lookup directly, with no editor open. The cells just outside the targets are listed as
// well, since a result of 0 there fixes the edges: the help line, for example, answers from column
// 38 to 75 but not at 37 or 76.
TEST(DescriptionEditor, HotSpots) {
  struct Case {
    int column, row;
    KeyCode key;
  } cases[] = {
      {38, 8, Key::F1},    {75, 8, Key::F1},    {37, 8, 0},         {76, 8, 0},
      {42, 15, Key::Up},   {44, 15, Key::Down}, {46, 15, Key::Left}, {48, 15, Key::Right},
      {41, 15, 0},         {43, 15, 0},         {45, 15, 0},         {47, 15, 0},
      {49, 15, 0},         {65, 15, 0},         {66, 15, Key::F10},  {69, 15, Key::F10},
      {70, 15, 0},         {71, 15, Key::F2},   {74, 15, Key::F2},   {75, 15, 0},
      {42, 14, 0},         {71, 16, 0},         {1, 1, 0},           {80, 25, 0},
  };
  for (auto c : cases) EXPECT_EQ(editorHotSpotKey(c.column, c.row), c.key) << c.column << "," << c.row;
}

TEST(DescriptionEditor, MouseClicks) {
  {
    // arrows move as their keys, a click beside them does nothing, Save saves
    Editor editor(dizOf({"Alpha", "Beta", "Gamma"}));
    headless.mousePresent = true;
    scriptClick(44, 15);  // down
    scriptClick(44, 15);  // down
    scriptClick(48, 15);  // right
    scriptClick(43, 15);  // beside the arrows
    scriptClick(50, 18);  // on the text: no target
    scriptClick(42, 15);  // up
    // The clicks lead to row 17, row 18, column 36, then up to column 35 of row 17. The two clicks
    // beside the targets change nothing.
    ASSERT_EQ(editor.open(), Outcome::Waiting);
    expectCursor(35, 17);
    expectBarOn(17);
    EXPECT_EQ(line(0), "Alpha");
    EXPECT_EQ(line(1), "Beta");
    // The mouse position is kept in units of 8 per cell, counted from 0: column 42 gives 41 * 8 =
    // 328 and row 15 gives 14 * 8 = 112.
    EXPECT_EQ(input.mouse.lastX, (42 - 1) * 8);
    EXPECT_EQ(input.mouse.lastY, (15 - 1) * 8);
  }
  {
    Editor editor(dizOf({"Alpha"}));
    headless.mousePresent = true;
    scriptClick(46, 15);  // left: to column 78 of row 20
    // Works as one press of F1 and moves the help line on to its <F2> entry.
    scriptClick(71, 8);   // the key help line
    scriptClick(72, 15);  // Save
    EXPECT_EQ(editor.open(), Outcome::Returned);
    EXPECT_EQ(editor.decision.action, EntryAction::Save);
    EXPECT_EQ(rowText(8, 38, 42), "<F2> ");
    EXPECT_FALSE(input.mouse.pointerShown);
  }
  {
    Editor editor(dizOf({"Alpha"}));
    headless.mousePresent = true;
    scriptClick(67, 15);  // Exit
    EXPECT_EQ(editor.open(), Outcome::Returned);
    EXPECT_EQ(editor.decision.action, EntryAction::Stop);
  }
  // The click lies on Save, so getting Keep shows that the button counts before the place.
  for (int button : {2, 3}) {
    // the right button, alone or with the left, is Esc, and hides the pointer
    Editor editor(dizOf({"Alpha"}));
    headless.mousePresent = true;
    scriptClick(72, 15, button);
    EXPECT_EQ(editor.open(), Outcome::Returned);
    EXPECT_EQ(editor.decision.action, EntryAction::Keep);
    EXPECT_FALSE(input.mouse.pointerShown);
  }
  {
    // keys still work with a mouse present
    Editor editor(dizOf({"Alpha"}));
    headless.mousePresent = true;
    // Typed in column 35, so Q replaces all of "Alpha"; the click on Save that follows keeps it.
    scriptText("Q");
    scriptClick(72, 15);
    EXPECT_EQ(editor.open(), Outcome::Returned);
    EXPECT_EQ(line(0), "Q");
  }
}
