// The pass over one area's listing: the end of an interrupted pass, a
// listing put back from the history.
#pragma once
#include <string>

#include "filelist/pass.h"

// Ending in the middle of a pass: the new listing is completed from the
// backup with the entry in hand and every line not yet read, then put in
// the listing's place. Sets the closing text when that fails.
PassEnd finishInterruptedPass();
// Puts the bytes of a kept listing in the listing's place of the area in
// AreaRecordBuffer, the way a pass replaces it (its lock taken, the listing
// it replaces kept in the history before the rename). Unless `exact`, the
// uploads the board added since are carried over to its end. Ends
// Replaced, else with what went wrong in `refusal`.
PassResult restoreListing(const std::string& sourceHost, const PassRequest& request, bool exact);
// What became of the listing of the current area, for the closing line.
std::string passEndText(PassEnd end);
