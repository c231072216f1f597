// Whether a description file holds words worth a listing entry: a lone "."
// or a binary file that only has the name must not replace what the sysop
// wrote.
#pragma once
#include <string_view>

enum class DescriptionWorth {
  Text,    // words to take
  NoText,  // not one letter or digit
  Binary,  // a NUL byte, or more than a quarter control bytes
};

// Judged on the bytes as they will be loaded, before control bytes become
// blanks; what follows a Ctrl-Z is never loaded and does not count.
DescriptionWorth descriptionWorth(std::string_view bytes);
// "holds no text", "looks binary"; "" for Text.
const char* worthText(DescriptionWorth worth);
