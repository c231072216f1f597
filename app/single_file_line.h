// The command line of the commands that change one area's entries by name:
// --describe, --edit, --add, --remove, --move and --import.
#pragma once
#include <string>
#include <vector>

struct SingleFileLine {
  std::string command;                // "--describe", "--edit", "--add", "--remove", "--move" or "--import"
  std::vector<std::string> operands;  // what follows it: AREA and names, or NAME FROM-AREA TO-AREA
  bool textGiven = false;             // --text, --text-file or -
  std::string text;                   // --text TEXT
  std::string textFile;               // --text-file FILE
  bool textFromStdin = false;         // -
  bool deleteFile = false;            // --remove --delete-file
  std::string from;                   // --import --from FORMAT
  bool replace = false;               // --import --replace
  bool dryRun = false, wait = false;
  int keep = 10;
  std::string configPath;             // --config FILE
  std::string charset;                // --charset
  std::string descriptionFormat;      // --description-format lines|joined|wrap; "" for the command's own
};

// Whether the arguments name one of these commands.
bool isSingleFileLine(const std::vector<std::string>& args);
// The line read; "" when it is well formed, else the usage error.
std::string readSingleFileLine(const std::vector<std::string>& args, SingleFileLine& line);
