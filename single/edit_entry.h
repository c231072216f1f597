// The full-screen editor on one listed entry, loaded with its words as the
// listing holds them.
#pragma once
#include <string>

#include "filelist/pass_operator.h"

enum class EditEnd { Saved, Left };

// The entry's description as lines: its 0x02 segments, the board's upload
// and download segments left out (a save carries them over itself).
std::string listedWords(const EntryInHand& entry);
// The editor for the entry in hand; Saved fills the description buffer.
EditEnd editListedEntry(const EntryInHand& entry);
