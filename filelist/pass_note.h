// What a pass did, counted from what its sink hears, and the note the
// listing it replaced keeps of it in the history.
#pragma once
#include "filelist/listing_history.h"
#include "filelist/pass.h"

struct Pass;

// The caller's sink (none is fine) with the pass's own count before it:
// entries changed and left out, into the result in work.
EntrySink countingSink(Pass& pass, EntrySink inner);
// The run in work as the generation it replaces records it.
ReplacedBy passReplacedBy(Pass& pass);
