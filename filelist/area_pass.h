// The pass over one area's listing: a listing put back from the history,
// and the words for a pass that had nothing open.
#pragma once
#include <string>

#include "filelist/pass.h"

// Puts the bytes of a kept listing in the listing's place of the request's
// area, the way a pass replaces it (its lock taken, the listing
// it replaces kept in the history before the rename). Unless `exact`, the
// uploads the board added since are carried over to its end. Ends
// Replaced, else with what went wrong in `refusal`.
PassResult restoreListing(const std::string& sourceHost, const PassRequest& request, bool exact);
// What a stop says of the listing when no pass was writing one.
inline constexpr const char* NoPassText = "no listing was being written";
