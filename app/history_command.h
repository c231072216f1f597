// --history and --restore: the generations of an area's listing, listed or
// put back, without a terminal.
#pragma once

struct CommandLine;

// Returns the exit status: 0 done, 1 failed, 2 for an area the board does
// not have.
int runHistoryCommand(const CommandLine& line);
