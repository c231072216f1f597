// The description editor of screen 2.
#pragma once

#include <string>

#include "platform/keycodes.h"
#include "description/buffer.h"

// What a save with an empty first line writes.
constexpr const char* NoDescriptionText = "No Description Provided!";

// Shows the line of a file (`fileLine`, row 16) and takes its names, for
// its own description, which the caller then takes out of the file at
// `archivePath` (its DOS name) into the buffer.
void openEditorOnFile(const char* fileName, const std::string& fileLine, const char* archivePath);
// Edits the description in the buffer until a key closes the editor: F2
// save, Esc (or the right button) skip the file, F10 end the run; over a
// file's own description also F3 (the format turned already) and F6, for
// which the caller takes it out of the file again and edits on.
KeyCode editUntilClosed();

// Shows the line of a file and edits `words` (lines, LF between them) in
// place of its archive's description, also when they are empty; F3 and F6
// load them again. The key that closed the editor, as editUntilClosed.
KeyCode editGivenWords(const char* fileName, const std::string& fileLine, const char* archivePath,
                       const std::string& words);

// The key code a left click on screen 2 gives (EditorHotSpots); 0 beside them.
KeyCode editorHotSpotKey(int column, int row);
