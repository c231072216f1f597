// The description editor of screen 2.
#pragma once

#include "console/keycodes.h"
#include "description/extract.h"

// For a listed file that exists: shows its line, extracts its description and
// lets the operator edit it. Leaves lastKey: F2 save, Esc skip, 0 kept old.
void editDescription(const char* fileName);

// The key code a left click on screen 2 gives (EditorHotSpots); 0 beside them.
KeyCode editorHotSpotKey(int column, int row);
