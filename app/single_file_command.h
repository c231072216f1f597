// --describe, --add, --remove, --move, --import and --edit: one area's
// entries changed by name, each through the area pass and its commit.
#pragma once

struct SingleFileLine;

// Runs the command without a terminal (--edit aside); the exit status: 0
// all done, 1 something not done (each named), 2 a usage error.
int runSingleFileCommand(const SingleFileLine& line);
// --edit, on the terminal the caller brought up.
int runEditCommand(const SingleFileLine& line);
