// The two screens' pictures, with what the console itself puts on them.
#pragma once
#include <cstddef>

// Draws screen 1 (area selection) or 2 (description editor): the picture from
// qfileid1.scr / qfileid2.scr in the current directory, else the built-in
// one, then the mouse targets and the "F1 " hint, leaving 0x3F current; the
// next F1 starts at the first help entry. The fields come on top of it.
void showScreenPicture(int screen);

// Draws a screen picture into the console as ANSI.SYS would.
void drawScreenPicture(const unsigned char* bytes, std::size_t length);
