// An edit the board made in place, through a descriptor of its own, while
// the listing was replaced: found inside one line or entry the pass kept
// byte for byte, it is carried into the new listing in one more round.
#pragma once
#include <string>

#include "filelist/pass_state.h"

enum class LateRound {
  NotCarried,    // the edit is elsewhere, or the round could not be made: nothing changed
  Carried,       // the new listing in place holds the edit, and nothing changed since
  // The carried listing is in place, but the board changed a listing again;
  // the one it replaced is kept aside when it was that one.
  ChangedAgain,
};

// The kept stretch of the replaced listing (open as `current`) that holds
// every byte the board changed in what the pass read, when there is exactly
// one; false when the edit lies elsewhere, spans two, or changed a length.
bool findEditedStretch(Pass& pass, int current, int placed, KeptStretch& edited);
// The round: the new listing made again with the edited stretch's bytes as
// the replaced listing holds them now, checked, synced and renamed into
// place; lines the board added to either meanwhile carried over, and both
// checked once more. `lateEnd` is how far the replaced listing's lines are
// in the new listing; `edited` gets the stretch carried.
LateRound carryEditedStretch(Pass& pass, int current, long long lateEnd, KeptStretch& edited);
// The name an edited stretch is told by: its first token, or "a line".
std::string stretchName(int current, const KeptStretch& stretch);
