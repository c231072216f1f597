// What keeps a listing safe before and around its replacement: a reachable
// download directory, one run per listing, a listing the run may replace in
// place, and proof at the commit that the board did not change it meanwhile.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "filelist/listing_hash.h"

struct Pass;

// A download directory that cannot be read is never processed: every file
// would count as missing. False after the message rows say so.
bool downloadDirectoryReadable(Pass& pass, const char* downloadPath);
// This run's lock on the listing (none for a dry run). False after the
// message rows say another run holds it, or that it cannot be taken.
bool takeAreaLock(Pass& pass);
// The file a pass replaces: the listing, or what a symbolic link to it
// names. Sets targetHost and listingIsLink.
void resolveListingTarget(Pass& pass);
// Temporary listings of runs that no longer live, beside the target.
void removeStaleTemporaries(Pass& pass);
// Why a listing cannot be replaced in place by this run, empty when it can:
// other hard links, no write bit for its owner, an owner or group this run
// cannot give back. Shown on the message rows when not empty.
std::string listingRefusal(const struct stat& st);
// Bytes start..end of one file appended to another line by line, each line
// in one write, so that a line the board appends meanwhile is never split.
bool appendWholeLines(int from, long long start, long long end, int to);
// Where a byte range ends at its last whole line (start when there is none).
long long lastLineEnd(int fd, long long start, long long end);
