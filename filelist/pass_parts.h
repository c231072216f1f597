// The steps the files of the pass share: its engine (area_pass.cpp) and its
// commit (listing_commit.cpp). Nothing outside the pass calls them.
#pragma once
#include <string>

#include "filelist/pass.h"

// The message rows' words for a pass that failed.
void setFailure(const char* first, const std::string& second);
// The listing in hand before anything is written; false when it cannot be read.
bool openListing();
std::string directoryOf(const std::string& hostName);
// Whether the backup and the temporary beside the listing are made when the
// pass begins; else the new listing is held off the board until its end.
bool writesFromStart();
// Where the area's replaced listings are kept.
std::string passHistoryFolder();
// The new listing, beside the listing or held off the board until the end.
bool createTemporaryListing();
// A write failed: the new listing goes, the listing is as it was.
PassEnd abandonPass();
// The complete new listing in the listing's place.
PassEnd commitNewListing();

// The request's settings made the pass's own.
void beginPass(const PassRequest& request);
void startPassState();
// Every pass that got as far as its operator ends here, whatever way.
void recordPassEnd(PassEnd end);
// The result as the caller keeps it.
PassResult passResult();
