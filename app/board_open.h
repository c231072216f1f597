// Opening the board for a command: its configuration, the area database
// the configuration names, and the count of its areas.
#pragma once
#include <string>

#include "platform/cp437.h"

// What stopped the board from opening, if anything.
struct BoardOpening {
  enum Failure { Opened, ConfigurationFailed, AreaFileFailed } failure = Opened;
  // The file that could not be opened: the configuration's name as the
  // command line gave it, or the area database's as the configuration
  // names it (code page 437 bytes).
  std::string path;
  // Why, as "Error Opening %s!: %s" words it; taken right after the
  // failed open, before anything else can change errno.
  std::string reason;
};

// Loads the configuration at `configPath` into programConfig, opens the area
// database it names and counts its areas into areas.AreaCount.
BoardOpening openBoard(const char* configPath);

// "rezevori: Error Opening NAME!: REASON" and its line feed, as the commands
// without a screen report a failed opening. With `charset`, the area
// database's name and reason (board bytes) are shown in it; the
// configuration's name is the command line's own and stays as given.
std::string openFailureLine(const BoardOpening& opening, const Charset* charset = nullptr);
