// The steps the files of the pass share: its engine (area_pass.cpp) and its
// commit (listing_commit.cpp). Nothing outside the pass calls them.
#pragma once
#include <string>

#include "filelist/pass.h"

struct Pass;

// What a pass that failed tells, and the name it tells of.
void setFailure(Pass& pass, PassNote note, const std::string& name);
// The listing in hand before anything is written; false when it cannot be read.
bool openListing(Pass& pass);
std::string directoryOf(const std::string& hostName);
// Whether the backup and the temporary beside the listing are made when the
// pass begins; else the new listing is held off the board until its end.
bool writesFromStart(Pass& pass);
// Where the area's replaced listings are kept.
std::string passHistoryFolder(Pass& pass);
// The new listing, beside the listing or held off the board until the end.
bool createTemporaryListing(Pass& pass);
// A write failed: the new listing goes, the listing is as it was.
PassEnd abandonPass(Pass& pass);
// The complete new listing in the listing's place.
PassEnd commitNewListing(Pass& pass);

// The request's settings made the pass's own.
void beginPass(Pass& pass, const PassRequest& request);
void startPassState(Pass& pass);
// Every pass that got as far as its operator ends here, whatever way.
void recordPassEnd(Pass& pass, PassEnd end);
// The result as the caller keeps it.
PassResult passResult(Pass& pass);
// Ending in the middle of a pass: the new listing is completed from the
// backup with the entry in hand and every line not yet read, then put in
// the listing's place. Sets the closing text when that fails.
PassEnd finishInterruptedPass(Pass& pass);
// What became of the pass's listing, for the closing line.
std::string passEndText(Pass& pass, PassEnd end);
