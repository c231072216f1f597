// The other listing layout of the period, read but never written: CD-ROM
// listings (FILES.PCB, 00-INDEX.TXT) go on with an entry's description on
// lines that begin with blanks and a '|' at column 30 to 34.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string_view>

// The 1-based column of a line's first non-blank character when it stands
// at 30 to 34, else 0.
int continuationColumn(std::string_view line);
// Bytes of `ahead`, which begins with the line after an entry, that are the
// run of such lines directly after it, when every line of the run has a '|'
// there; 0 when the run holds any other such line (a box's edge drawn in the
// listing stays a comment, whole) or there is none. `complete` says that
// `ahead` holds the rest of the file; otherwise a run that reaches its end
// is not decided and gives 0.
std::size_t pipeRunLength(std::string_view ahead, bool complete);
// The same, read from `file` at offset `from` up to `end`, without moving
// its stdio position.
std::size_t pipeRunLengthOf(FILE* file, long long from, long long end);
// The text of a '|' line: what follows the '|', without the blanks around it.
std::string_view pipeLineText(std::string_view line);
