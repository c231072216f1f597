// The two screens as the program shows them: the picture with the area
// database's fields on top.
#pragma once

// Screen 1 (area selection) or 2 (description editor) drawn anew: the
// picture, then the number of areas (and on screen 1 their range and the
// chosen area's number) in 0x3F; the cursor waits on the area number's field.
void showScreen(int screen);
