// The two screens: their pictures and the fields every screen shows.
#pragma once
#include <cstddef>

// Draws screen 1 (area selection) or 2 (description editor): the picture from
// qfileid1.scr / qfileid2.scr in the current directory, else the built-in
// one, then the mouse targets, the "F1 " hint and the count fields.
void showScreen(int screen);

// Draws a screen picture into the console as ANSI.SYS would.
void drawScreenPicture(const unsigned char* bytes, std::size_t length);
