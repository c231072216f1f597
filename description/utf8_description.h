// Description files saved as UTF-8 by a modern editor, most often code page
// 437 art converted on its way: taken back to the bytes they were made of.
#pragma once
#include <string>
#include <string_view>

// True, with `cp437` set, when the bytes are valid UTF-8 holding at least one
// multi-byte sequence (a byte-order mark counts, and is dropped) and every
// character has a printable code page 437 form. Anything else is taken as
// code page 437 already: art whose bytes happen to form UTF-8 must stay art,
// and a character the code page lacks keeps the file as it is.
bool cp437FromUtf8(std::string_view bytes, std::string& cp437);
