// A listed file's size and date, as the fixed columns write them.
#pragma once
#include <string>

// The DOS name of a listed file: the download path and the name, cut where
// a path of the listing's records ends.
std::string listedFilePath(const char* fileName);
// The listed file's size and date into listState.entry.fileFacts (size 0 and
// today for a file that is not there).
void computeFileFacts(const char* fileName);
// Digits of a length (any count) grouped in threes: 7 gives 0,007.
std::string formatSize(const char* digits);
