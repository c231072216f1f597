// The main screen: the board's areas five at a time, choosing one for a pass.
#pragma once

void AreaSelectionScreen();
