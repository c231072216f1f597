// The board's upload and download information of the entry in hand.
#pragma once

struct Pass;

// Reads the entry's continuation lines and keeps the board's upload and
// download segments in the description buffer's last lines.
void collectExtraInfo(Pass& pass);
