// The key help line on row 8: F1 shows the next key of the current screen.
#pragma once

enum class KeyHelpTable { AreaKeyHelp, EditorKeyHelp };

struct KeyHelpLine {
  int entryIndex = 0;  // entry shown by the next F1; showScreenPicture sets it to 0
};
extern KeyHelpLine keyHelpLine;

void showNextKeyHelp(KeyHelpTable table);
