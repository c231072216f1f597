// --batch: whole areas refreshed without a screen, as the command line asks.
#pragma once

struct CommandLine;

// Runs the batch pass the command line asks for (mode Batch) without a
// terminal; returns the exit status: 0 when every chosen area was processed,
// 1 when any failed, 2 for a list of areas the board does not have.
int runBatch(const CommandLine& line);
