// The program's frame: every mode from the command line to the exit status.
#pragma once

// The configuration dialog; ends the program.
[[noreturn]] void createConfiguration(const char* path);

struct CommandLine;
// --help, --version, a usage error, --history, --restore, --list and
// --duplicates need no screen: true when the line is one of them, after
// doing what it asks for (usage errors to stderr); status is then the exit
// status.
bool answerCommandLine(const CommandLine& line, int& status);
// The full-screen program or its configuration dialog, on a started console;
// returns the exit status.
int runFullScreen(const CommandLine& line);
// --list and --duplicates: the read-only exports, without a terminal;
// returns the exit status.
int runExport(const CommandLine& line);
// The main screen and a pass over each area chosen on it, until Esc.
void AreaSelectionScreen();
// The whole run from the command line to the end, every mode; returns the
// exit status.
int runProgram(int argc, char** argv);
// Every subsystem's state back to its start values (for tests).
void resetProgramState();
