// What the two kinds of duplicates share.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "lists/entries.h"
#include "lists/lists.h"

// The area's record and open listing, or false with the reason said on stderr.
bool openDuplicatesArea(int number, const std::string& displayPath, ExportArea& area, ListingReader& reader);
// "area 1 Games, C:\FILES\GAMES\dozidod.avo line 5", as UTF-8.
std::string whereListed(const ExportArea& area, unsigned line);
// Sets of two or more files of equal size and CRC-32, one block each; the
// number of blocks. allRead turns false when a listing or the records kept
// aside could not be read.
std::size_t writeSameContents(const ExportBoard& board, FILE* out, bool& allRead);
