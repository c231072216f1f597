#include "description/editor.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/highlight.h"
#include "console/input.h"
#include "console/keyhelp.h"
#include "description/description_load.h"

namespace {

// The line on the cursor's row, and the cursor's cell in it.
char* cursorLine() {
  return description.DescriptionBuffer[description.firstShownLine + cursorRow() - EditorTopRow];
}
int cursorIndex() { return cursorColumn() - EditorLeftColumn; }

// Both wrap within the five rows shown; moving the cursor does not turn the page.
int rowAbove(int row) { return row == EditorTopRow ? EditorBottomRow : row - 1; }
int rowBelow(int row) { return row == EditorBottomRow ? EditorTopRow : row + 1; }

// The bar follows the cursor to another description row.
void moveToRow(int column, int row) {
  moveCursor(column, row);
  restoreSavedRow(HighlightMode::EditorRows);
  highlightCursorRow(HighlightMode::EditorRows);
}

// A blank in the bar colour at the cursor, the cursor staying on that cell.
void blankUnderCursor() {
  int column = cursorColumn(), row = cursorRow();
  setAttribute(0x5F);
  writeText(" ");
  setAttribute(0x3F);
  moveCursor(column, row);
}

void keyEnd() {
  int column = cursorColumn();
  if (column == EditorRightColumn) return;
  std::size_t length = std::strlen(cursorLine());
  // Lands on the last character, not behind it: a text of 10 characters gives column 44.
  moveCursor(length == 0 ? EditorLeftColumn : EditorLeftColumn - 1 + static_cast<int>(length), cursorRow());
}

void keyLeft() {
  if (cursorLine()[0] == 0) return;
  int column = cursorColumn(), row = cursorRow();
  if (column == EditorLeftColumn) {
    // The bar is moved first, then the cursor goes to the last column of the new row, even when
    // its text is shorter.
    moveToRow(EditorLeftColumn, rowAbove(row));
    moveCursor(EditorRightColumn, cursorRow());
  } else {
    moveCursor(column - 1, row);
  }
}

void keyRight() {
  if (cursorLine()[0] == 0) return;
  int column = cursorColumn(), row = cursorRow();
  if (column == EditorRightColumn)
    moveToRow(EditorLeftColumn, rowBelow(row));
  else
    moveCursor(column + 1, row);
}

void keyBackspace() {
  int column = cursorColumn(), row = cursorRow();
  if (column == EditorLeftColumn) return;
  char* line = cursorLine();
  int index = cursorIndex();
  // Text is erased only from its end, so a cursor inside the text does nothing. Column 78 is the
  // exception: the 44th character has no cell behind it, so it is erased in place.
  if (line[index] != 0) {
    if (column != EditorRightColumn) return;
    line[index] = 0;
    blankUnderCursor();
    return;
  }
  if (column == EditorRightColumn) blankUnderCursor();
  moveCursor(column - 1, row);
  blankUnderCursor();
  // With the text "abc" and the cursor on column 38, index is 3: column 37 is blanked and line[2]
  // becomes 0. Farther behind the text that byte is 0 already, and only the cursor moves.
  line[index - 1] = 0;
}

void typeCharacter(uint8_t ch) {
  if (ch < 0x20 || ch > 0x7E) return;
  int row = cursorRow();
  char* line = cursorLine();
  if (cursorColumn() == EditorLeftColumn) {
    // the line is started anew, blanked from its end back to the cell
    // left of the text column
    std::memset(line, 0, DescriptionLineBytes);
    // The last blank goes to column 34, which leaves the cursor on column 35, so that cursorIndex
    // below gives 0.
    for (int column = EditorRightColumn; column >= EditorLeftColumn - 1; --column) {
      moveCursor(column, row);
      writeText(" ");
      highlightCursorRow(HighlightMode::EditorRows);
    }
  }
  int index = cursorIndex();
  int length = static_cast<int>(std::strlen(line));
  if (index > length) {
    // Typed behind the end of the text: the cells between become blanks, so
    // the line saved is the line shown.
    int column = cursorColumn();
    // With "ab" in the line and the cursor at index 5, bytes 2 to 4 become blanks; a 0 left among
    // them would end the text there.
    std::memset(line + length, ' ', static_cast<std::size_t>(index - length));
    for (int k = length; k < index; ++k) {
      moveCursor(EditorLeftColumn + k, row);
      blankUnderCursor();
    }
    moveCursor(column, row);
  }
  // Overwrites, with no insertion. The last column gives index 43, so byte 44 stays 0 and ends the
  // text.
  line[index] = static_cast<char>(ch);
  setAttribute(0x5F);
  writeText("%c", ch);
  setAttribute(0x3F);
  // After the 44th character typing goes on in the next row, from row 20 back to row 16. A
  // character typed there, in the left column, starts that line anew.
  if (cursorColumn() == EditorRightColumn + 1) moveToRow(EditorLeftColumn, rowBelow(row));
}

void closeWithSave() {
  char* first = description.DescriptionBuffer[0];
  if (first[0] == 0) {
    std::memset(first, 0, DescriptionLineBytes);
    std::strncpy(first, NoDescriptionText, DescriptionLineChars);
  }
  mouseHide();
}

// The words the editor was given, in the current format, then the page.
void loadGivenWords() {
  clearDescription();
  std::string bytes = description.givenText;
  if (FILE* f = bytes.empty() ? nullptr : fmemopen(bytes.data(), bytes.size(), "rb")) {
    loadDescription(f, static_cast<DescriptionFormat>(description.descriptionFormat));
    std::fclose(f);
  }
  showDescriptionPage();
}

// F3 and F6 load the given words again here; a file's own description is
// taken out again by the caller, to whom the editor returns the key.
bool reloadDescription() {
  if (!description.textGiven) return false;
  loadGivenWords();
  return true;
}

// Acts on a key; false when the editor ends (Esc, F10, or F3 and F6 over a
// file's own description).
bool actOnKey(KeyCode key) {
  switch (key) {
    case Key::Esc:
      return false;
    case Key::F2:
      closeWithSave();
      break;
    case Key::F1:
      showNextKeyHelp(KeyHelpTable::EditorKeyHelp);
      break;
    case Key::F3:
      description.descriptionFormat =
          description.descriptionFormat == Joined ? description.lineFormat : static_cast<int16_t>(Joined);
      return reloadDescription();
    case Key::F6:
      return reloadDescription();
    case Key::F10:
      return false;  // the pass ends; the shutdown completes the new listing from the backup
    case Key::Home:
      if (cursorColumn() != EditorLeftColumn) moveCursor(EditorLeftColumn, cursorRow());
      break;
    case Key::End:
      keyEnd();
      break;
    case Key::Up:
      if (!lineAboveEmpty()) moveToRow(EditorLeftColumn, rowAbove(cursorRow()));
      break;
    case Key::Down:
    case Key::Enter:
      if (!currentLineEmpty()) moveToRow(EditorLeftColumn, rowBelow(cursorRow()));
      break;
    case Key::Left:
      keyLeft();
      break;
    case Key::Right:
      keyRight();
      break;
    case Key::PgUp:
      turnPageBack();
      break;
    case Key::PgDn:
      turnPageForward();
      break;
    case Key::Backspace:
      keyBackspace();
      break;
    default:
      typeCharacter(keyChar(key));
      break;
  }
  return true;
}

void takeExtension(const char* fileName) {
  // The first dot counts, so "A.B.ZIP" gives ".B.ZIP"; a name without a dot leaves the extension
  // empty.
  const char* dot = std::strchr(fileName, '.');
  std::memset(description.archiveExtension, 0, sizeof description.archiveExtension);
  if (dot) std::strncpy(description.archiveExtension, dot, sizeof description.archiveExtension - 1);
}
}  // namespace

KeyCode editorHotSpotKey(int column, int row) {
  if (row == 8 && column >= 38 && column <= 75) return Key::F1;
  if (row != 15) return Key::None;
  switch (column) {
    case 42: return Key::Up;
    case 44: return Key::Down;
    case 46: return Key::Left;
    case 48: return Key::Right;
    default: break;
  }
  if (column >= 66 && column <= 69) return Key::F10;
  if (column >= 71 && column <= 74) return Key::F2;
  return Key::None;
}

namespace {
// The file line on row 16 and the editor's names of the file.
void showFileLine(const char* fileName, const std::string& fileLine, const char* archivePath) {
  description.editorPage = 0;  // every file's description opens on its first page
  description.firstShownLine = 0;
  std::memset(description.fileName, 0, sizeof description.fileName);
  std::strncpy(description.fileName, fileName, sizeof description.fileName - 1);
  description.archivePath = archivePath;
  takeExtension(fileName);

  clearEditorBlock();
  moveCursor(2, 16);
  writeBoardText("%s", fileLine.c_str());
  moveCursor(EditorLeftColumn, EditorTopRow);
}
}  // namespace

void openEditorOnFile(const char* fileName, const std::string& fileLine, const char* archivePath) {
  showFileLine(fileName, fileLine, archivePath);
  description.textGiven = false;
}

KeyCode editUntilClosed() {
  for (;;) {
    CycleInput in = takeCycleInput(true);
    KeyCode key = in.click ? editorHotSpotKey(in.column, in.row) : in.key;
    if (!actOnKey(key) || key == Key::F2) return key;
  }
}

KeyCode editGivenWords(const char* fileName, const std::string& fileLine, const char* archivePath,
                       const std::string& words) {
  showFileLine(fileName, fileLine, archivePath);
  description.textGiven = true;
  description.givenText = words;
  loadGivenWords();
  KeyCode key = editUntilClosed();
  description.textGiven = false;
  return key;
}
