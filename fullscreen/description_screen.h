// Screen 2 around the description editor: the description taken out of the
// file in hand with the messages of row 22, and the editor opened over it.
#pragma once
#include <string>

#include "platform/keycodes.h"

// For the file in hand, whose listed name is `listedName` and whose DOS path
// is `archivePath` (the name must be its last part): "Searching For ..."
// while an archive is read, the description loaded into the buffer in the
// current format with the messages of a description found, and the current
// page drawn. description.lastOutcome and description.lastUnpacker say
// afterwards why it found one or none. A stop signal during the read ends
// the program with status 1.
void extractDescriptionOnScreen(const char* listedName, const char* archivePath);

// For a listed file that exists: shows its line (`fileLine`, row 16),
// extracts its description from the file at `archivePath` (its DOS name)
// and lets the sysop edit it; F3 and F6 take it out of the file again. The
// key that ended the editor: F2 save, Esc (or the right button) skip the
// file, F10 end the run; 0 when the file has no description (the editor
// never opened).
KeyCode editDescription(const char* fileName, const std::string& fileLine, const char* archivePath);

// For a file that no listing names: the editor opens even without a
// description. F2 adds it, Esc leaves it out, F10 ends the run.
KeyCode editNewFile(const char* fileName, const std::string& fileLine, const char* archivePath);
