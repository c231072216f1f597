/*
 * Steps through the key hints of a screen, one per call, and draws each at a fixed place on row 8.
 * keyHelpLine carries the position between calls and serves both tables. The cursor ends at
 * input.savedCursor, not where it stood on entry, so the current input cycle must have recorded it
 * first.
 */
#include "console/keyhelp.h"

#include "console/console.h"
#include "console/input.h"

KeyHelpLine keyHelpLine;

namespace {
struct KeyHelpEntry {
  const char* keyText;  // may hold %c for the arrow glyphs
  const char* description;
};

// Every blank counts: the entries line up and each covers the one before.
constexpr KeyHelpEntry AreaKeyHelp[] = {
    {"     <F3> ", "- Redisplay Screen!     "},
    {"       <ESC> ", "- Exit Program!      "},
    {"  <PGDN> ", "- Display Next 5 Areas  "},
    {" <PGUP> ", "- Display Previous 5 Areas"},
    {" <%c%c> <%c%c> ", "- Up/Down One File Area"},
    {"     <Enter> ", "- Do Current Area    "},
    {"    <Home> ", "- List First 5 Areas   "},
    {"    <End> ", "- List Last 5 Areas    "},
};

constexpr KeyHelpEntry EditorKeyHelp[] = {
    {"<F2> ", "- Save Description to Dozidod.avo"},
    {"   <F3> ", "- Change Description Format   "},
    {"  <F6> ", "- Re-read File_id.diz/Desc.sdi "},
    {"      <ESC> ", "- Skip Current File!      "},
    {"<%c> <%c> ", "- Up/Down One Description Line"},
    {"  <%c> <%c> ", "- Left/Right One Character  "},
    {"  <Enter> ", "- Down One Description Line "},
    {"  <Backspace> ", "- Delete One Character  "},
    {"        <F10> ", "- Exit To DOS!          "},
    {"       <HOME> ", "- Beginning Of Line     "},
    {"        <END> ", "- End Of Line!          "},
};
}  // namespace

void showNextKeyHelp(KeyHelpTable table) {
  bool area = table == KeyHelpTable::AreaKeyHelp;
  const KeyHelpEntry* entries = area ? AreaKeyHelp : EditorKeyHelp;
  // These counts must equal the table lengths: a larger one reads past the table, a smaller one
  // hides the last entries. The arrow entries are also picked by index below, 4 for areas, 4 and 5
  // for the editor, so moving them would print a literal %c.
  int count = area ? 8 : 11;
  int i = keyHelpLine.entryIndex;
  if (i < 0 || i >= count) i = 0;  // the index of the other screen's table
  keyHelpLine.entryIndex = i + 1;
  moveCursor(area ? 41 : 38, 8);
  setAttribute(0x31);
  // The arrows are code page 437 glyphs 24 up, 25 down, 26 right, 27 left.
  if (area && i == 4)
    writeText(entries[i].keyText, 24, 27, 25, 26);
  else if (!area && i == 4)
    writeText(entries[i].keyText, 24, 25);
  else if (!area && i == 5)
    writeText(entries[i].keyText, 26, 27);
  else
    writeBytes(entries[i].keyText, std::char_traits<char>::length(entries[i].keyText));
  setAttribute(0x3F);
  writeBytes(entries[i].description, std::char_traits<char>::length(entries[i].description));
  // Wraps after the last entry: showing area entry 7 stores 8, which becomes 0, so the next call
  // shows <F3> again.
  if (keyHelpLine.entryIndex >= count) keyHelpLine.entryIndex = 0;
  moveCursor(input.savedCursor.column, input.savedCursor.row);
}
