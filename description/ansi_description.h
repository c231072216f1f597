// FILE_ID.ANS, the ANSI form art groups ship beside or instead of the DIZ:
// drawn as the console would draw it, onto a grid as wide as a description
// line, and read off as text.
#pragma once
#include <string>
#include <string_view>

// The grid's rows that hold anything, trailing blanks cut, each ended with
// CR LF. Colours and cursor moves are honoured (a glyph drawn black on
// black is not seen); a SAUCE record and everything after a Ctrl-Z are
// dropped.
std::string ansiDescriptionText(std::string_view bytes, int width);
