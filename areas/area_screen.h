// The main screen: the board's areas five at a time, choosing one for a pass.
#pragma once
#include <optional>

#include "areas/area_file.h"
#include "platform/keycodes.h"

// Screen 1 drawn anew: no list shown, no digits typed.
void showAreaScreen();
// Takes keys and clicks on the screen until Esc (none) or until an area is
// chosen for a pass (its record, the pointer hidden). key is the cycle's
// key, Key::None at the start; across a pass it keeps what the pause after
// it left, so Esc there ends the screen too.
std::optional<AreaRecord> chooseArea(KeyCode& key);
// After the pass over the chosen area: " * Press A Key *", the pause (its
// key becomes the cycle's when no mouse is present), the screen drawn anew.
void returnFromAreaPass(KeyCode& key);
