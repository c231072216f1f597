// New uploads: files of the download directory no listing names yet.
#pragma once
#include <string>
#include <vector>

struct Pass;

// The files to add, upper-cased and in order; `refused` gets the names that
// cannot stand in the listing's name column.
std::vector<std::string> findNewFiles(Pass& pass, std::vector<std::string>& refused);
// Offers each new file to the operator and writes the entries it takes;
// false when the operator stopped the pass, with the status it ends with.
bool addNewFiles(Pass& pass, int& stopStatus);
