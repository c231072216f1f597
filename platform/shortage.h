// Want of memory, processes or descriptors, as the thread that met it last
// remembers it: a shortage that may pass once another program ends, so the
// caller tries again with fewer programs at a time.
#pragma once

// Whether an errno is such a shortage.
bool startShortage(int error);
// The errno of the last shortage this thread met starting a program or
// reading what it left, 0 when its last run started (or failed otherwise).
int lastStartShortage();
// Forgets it: a fetch that starts no program meets no shortage of its own.
void clearStartShortage();
// Remembers a shortage; any other errno is no news.
void noteShortage(int error);
// A run that started, or failed for another reason, ends the last shortage.
void noteRunStart(int startShortageError);
