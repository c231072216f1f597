// The description editor of screen 2.
#pragma once

#include <string>

#include "platform/keycodes.h"
#include "description/extract.h"

// What a save with an empty first line writes.
constexpr const char* NoDescriptionText = "No Description Provided!";

// For a listed file that exists: shows its line (`fileLine`, row 16),
// extracts its description from the file at `archivePath` (its DOS name)
// and lets the sysop edit it. The key that ended the editor: F2 save, Esc
// (or the right button) skip the file, F10 end the run; 0 when the file has
// no description (the editor never opened).
KeyCode editDescription(const char* fileName, const std::string& fileLine, const char* archivePath);

// The same, opened with `words` (lines, LF between them) in place of the
// archive's description, also when they are empty; F3 and F6 load them
// again.
KeyCode editGivenWords(const char* fileName, const std::string& fileLine, const char* archivePath,
                       const std::string& words);

// For a file that no listing names: the editor opens even without a
// description. F2 adds it, Esc leaves it out, F10 ends the run.
KeyCode editNewFile(const char* fileName, const std::string& fileLine, const char* archivePath);

// The key code a left click on screen 2 gives (EditorHotSpots); 0 beside them.
KeyCode editorHotSpotKey(int column, int row);
