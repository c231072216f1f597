// Extended attributes (the POSIX ACL among them) carried from one open file
// to another, so that a replaced listing keeps who may write it.
#pragma once

// True when every attribute of `from` is on `to` now (none is true too).
bool copyExtendedAttributes(int from, int to);
