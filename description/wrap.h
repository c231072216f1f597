// Long description lines continued on the next buffer line instead of cut.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// The buffer lines of one description line, none longer than `width`: broken
// at the last blank within the width (which is dropped), or at the width when
// there is none. What lies past the width and is only blanks, frame pieces
// and blocks (0xB0-0xDF, 0xFE) is cut: a box's right edge is not worth a line
// of its own.
std::vector<std::string> wrappedLine(std::string_view line, std::size_t width);
// Whether any byte of the text is something more than blanks, frame pieces
// and blocks.
bool beyondFrames(std::string_view text);
