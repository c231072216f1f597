// What a dry run would change in a listing, as a unified diff for a sysop's
// terminal.
#pragma once
#include <string>

#include "platform/cp437.h"

// A unified diff (as diff -u writes it, 3 lines of context) of two listings
// taken as lines ending in LF; "" when the bytes are equal. Lines are compared
// as bytes; each is shown without its LF and without a CR directly before
// the LF, its code page 437 bytes in the charset (UTF-8: the glyphs the
// screen draws). The labels follow "--- " and "+++ ".
std::string unifiedListingDiff(const std::string& oldBytes, const std::string& newBytes,
                               const std::string& oldLabel, const std::string& newLabel,
                               Charset charset = Charset::Utf8);
