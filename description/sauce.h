// The SAUCE record that art editors append to a file: 128 bytes at its end,
// an optional comment block before them, and often a Ctrl-Z before both.
#pragma once
#include <string_view>

// The bytes without a SAUCE record at their end, its comment block and the
// Ctrl-Z before them; the bytes as they are when they end in none.
std::string_view withoutSauce(std::string_view bytes);
