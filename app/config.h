// The three-line configuration file and the program's frame.
#pragma once
#include <string>

struct ProgramConfig {
  char AreaFilePath[258] = {};  // line 1: the board's area database
  char DisplayPath[258] = {};   // line 2: directory prefix of CD-ROM listings
  char CdRomAnswer[4] = {};     // line 3: N or n refuses CD-ROM areas
};
extern ProgramConfig programConfig;
void resetProgramConfig();

constexpr const char* DefaultConfigName = "REZEVORI.CFG";
// Usable length of DisplayPath: listing names must stay within 72 characters.
constexpr int DisplayPathUsable = 61;

// Reads the file into programConfig; false when it cannot be opened.
bool loadConfiguration(const char* path);
// Where replaced listings are kept: history/ beside the configuration file.
std::string historyDirectoryFor(const char* configPath);
// Clears the screen, shows "Error Opening %s!" in blinking yellow on row 9 and
// ends the program with status 1.
[[noreturn]] void fatalOpenError(const char* path);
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
// The whole run from the command line to the end, every mode; returns the
// exit status.
int runProgram(int argc, char** argv);
// Every subsystem's state back to its start values (for tests).
void resetProgramState();
