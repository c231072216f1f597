// The listings as the exports read them: areas, entries, their columns and
// segments. Streaming: one entry in hand at a time.
#pragma once
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "filelist/listing_pieces.h"

struct ExportArea {
  int number = 0;
  std::string name;          // code page 437, as the area database holds it
  bool cdRom = false;
  std::string downloadPath;  // DOS prefix of the listed files
  std::string listing;       // DOS name of the listing
};

// The area's record and listing name; false with the reason when the area
// cannot be listed (a path too long to be taken whole).
bool readExportArea(int number, const std::string& displayPath, ExportArea& area, std::string& error);

struct ListedEntry {
  std::string name;         // first token, upper-cased and cut as the pass takes it
  unsigned line = 0;        // listing line number of the entry line, from 1
  std::string firstLine;    // the entry line up to its first 0x02, trailing blanks dropped
  std::size_t textStart = 0;  // where the first description segment begins in firstLine
  std::vector<std::string> segments;  // every further segment, in order, continuation lines included
  unsigned long long size = 0;  // the size column in bytes
  int year = 0, month = 0, day = 0;  // the date column, the year in four digits
  long long dayNumber = 0;  // the date as days since 1970-01-01
};

struct ListingReader {
  FILE* file = nullptr;
  ListingPieces pieces;      // the listing's lines as the pass reads them
  std::string line;          // the line in hand, without its line end
  bool lineInHand = false;   // `line` was read but not yet taken
  unsigned lineNumber = 0;   // of the line in hand
};

// Opens the area's listing for reading; false with the system's reason.
bool openListing(const ExportArea& area, ListingReader& reader, std::string& error);
void closeListing(ListingReader& reader);
// The next file entry: an entry line whose size and date columns can be
// read, with the continuation lines under it. Comment, header and separator
// lines, and the lines naming the listing's own files, are passed over.
bool nextListedEntry(ListingReader& reader, ListedEntry& entry);
// A name that stands for a file of the download directory itself: one
// component, not hidden. Others ("..\\X", "D:X") are never looked up.
bool isSingleFileName(const std::string& name);
// A read error on the listing (after nextListedEntry returned false).
bool listingReadFailed(const ListingReader& reader);

// What the board added to an entry, and the description without it.
struct EntryExtras {
  std::vector<std::string> description;  // first segment and the further ones that are text
  std::string uploader;                  // empty when the entry has none
  long long downloads = -1;              // -1 when the entry has no count
  std::string lastDownload;              // ISO 8601 date; empty when none
};
EntryExtras entryExtras(const ListedEntry& entry);

// Days since 1970-01-01 of a calendar date; false for a date that does not exist.
bool civilDayNumber(int year, int month, int day, long long& days);
// A two-digit year as the board writes it: 80..99 are 19xx, 00..79 20xx.
int fullYear(int twoDigits);
// Sums of sizes: 2^64 entries of the largest size the column can hold still
// add up exactly.
using ByteTotal = unsigned __int128;
// 1234567 as 1,234,567.
std::string groupedNumber(ByteTotal value);
// The parts one after the other (appended: GCC 12 warns falsely about
// "text" + a returned string in Release builds).
std::string joined(std::initializer_list<std::string_view> parts);
