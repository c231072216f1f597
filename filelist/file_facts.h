// A listed file's size and date, as the fixed columns write them.
#pragma once
#include <string>

constexpr int ArchivePathMax = 72;

struct FileFacts {
  char sizeText[32] = {};  // length with thousands commas
  unsigned month = 0;      // 4-bit field of the date stamp
  unsigned day = 0;        // 5-bit field of the date stamp
  char yearText[3] = {};   // last two digits of the four-digit year
};

// One look at a listed file: the DOS name it was looked up under, whether
// it is a plain file there, and its facts.
struct FileLook {
  std::string path;
  bool plain = false;
  bool unknown = false;  // the directory could not be read for a shortage: neither there nor missing
  FileFacts facts;
};

// The DOS name of a listed file: the download path and the name, cut where
// a path of the listing's records ends.
std::string listedFilePath(const std::string& downloadPath, const char* fileName);
// The listed file looked up, its size and date into `look` (size 0 and
// today for a file that is not there).
void computeFileFacts(const std::string& downloadPath, const char* fileName, FileLook& look);
// Digits of a length (any count) grouped in threes: 7 gives 0,007.
std::string formatSize(const char* digits);
