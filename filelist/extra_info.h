// The board's upload and download information of the entry in hand.
#pragma once
#include "filelist/entry_words.h"

struct Pass;

// Reads the entry's continuation lines and keeps the board's upload and
// download segments.
ExtraInfo collectExtraInfo(Pass& pass);
