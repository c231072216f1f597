// The last moments of a commit: the board's late lines carried over whole,
// and the replaced listing's bytes checked once more after the rename, so
// that no edit the board made meanwhile goes unseen.
#pragma once
#include <cstdint>
#include <string>

struct Pass;

// The hash of bytes from..to of the listing open as `current`, as the new
// listing got them before the rename.
bool hashCarriedBytes(int current, long long from, long long to, uint64_t& hash);
// Lines the board added to the replaced listing since `copied`, appended to
// the new listing whole: a line still being written is waited for up to two
// seconds, and is otherwise left in the replaced listing, its first bytes in
// `leftHalf`. The end of what was carried; -1 when they could not be
// appended (errno says why), and they are in the replaced listing only.
long long carryLateLines(Pass& pass, int current, long long copied, std::string& leftHalf);
enum class ReplacedCheck { Unchanged, Edited, Unreadable };
// Whether bytes 0..copied of the replaced listing are still those the new
// listing was made from; Unreadable when they cannot be read (errno says
// why), which tells nothing of an edit.
ReplacedCheck checkReplacedListing(Pass& pass, int current, long long copied, uint64_t carriedHash);
// The replaced listing, open as `current`, takes its place again, and the
// new listing gets a name of its own (its path in `keptHost`); false leaves
// the new listing in place.
bool putReplacedListingBack(Pass& pass, int current, std::string& keptHost);
