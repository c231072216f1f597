// The description editor of screen 2.
#pragma once

#include "platform/keycodes.h"
#include "description/extract.h"

// What a save with an empty first line writes.
constexpr const char* NoDescriptionText = "No Description Provided!";

// For a listed file that exists: shows its line, extracts its description and
// lets the operator edit it. Leaves lastKey: F2 save, Esc skip, 0 kept old.
void editDescription(const char* fileName);

// For a file that no listing names: the editor opens even without a
// description. Leaves lastKey: F2 add, Esc leave out.
void editNewFile(const char* fileName);

// The key code a left click on screen 2 gives (EditorHotSpots); 0 beside them.
KeyCode editorHotSpotKey(int column, int row);
