// Running an unpacker in a directory, and what its run left there.
#pragma once
#include <string>

#include "description/fetched.h"
#include "description/source.h"
#include "platform/spawn.h"

// Runs an Unpacker source in `directory` and reads the description file it
// left. A private directory must be there, and is left empty; "" stands for
// the working directory, where only the description files are removed,
// every spelling of them, and the sysop's own files stay.
FetchedDescription runUnpacker(const DescriptionSource& source, const std::string& directory);
// Why a run of `unpacker` left no description file.
ExtractionOutcome runOutcome(const RunResult& run, const char* unpacker);
