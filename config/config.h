// The three-line configuration file: where the area database is, the
// directory prefix of CD-ROM listings, and whether CD-ROM areas are refused.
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
// Why the area database the first line names could not be opened (errno
// `error`), for "Error Opening %s!: ..."; an empty line is named as such.
std::string areaFileOpenFailure(int error);
// Where replaced listings are kept: REZEVORI_HISTORY, else history/ beside
// the configuration file.
std::string historyDirectoryFor(const char* configPath);
