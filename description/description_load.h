// A description file into the buffer: its bytes made ready (SAUCE dropped,
// UTF-8 taken back to code page 437, ANSI drawn to text), then read as DOS
// text in one of the three formats.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "description/buffer.h"
#include "description/description_worth.h"

// What a load made of the file, for the batch's report and policy.
struct DescriptionLoad {
  DescriptionWorth worth = DescriptionWorth::Text;
  int wrappedLines = 0;     // lines of the file continued on the next buffer line
  int cutLines = 0;         // lines that lost more than blanks and frames past the 44th character
  bool cutAtLimit = false;  // words lay past the buffer's last line
};

// The bytes as they are loaded: without a SAUCE record, as code page 437
// when they are UTF-8 of its characters; `ansi` for a FILE_ID.ANS, drawn
// onto a grid of the buffer's width.
std::string readyDescriptionBytes(std::string_view bytes, bool ansi = false);
// Fills the buffer from lines 0 on (the buffer is not cleared first).
DescriptionLoad loadDescriptionBytes(std::string_view bytes, DescriptionFormat format, bool ansi = false);
// The same from an open file, read to its end.
DescriptionLoad loadDescription(FILE* file, DescriptionFormat format);
