// The pass over one area's listing, and what the per-entry steps share.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/keycodes.h"

constexpr int ListLineMax = 256;  // characters of listLine, line end included
constexpr int ArchivePathMax = 72;
constexpr int FileNameMax = 12;    // first token of an entry line
constexpr int PhysicalLineMax = 254;  // characters of a written line before its end

struct FileFacts {
  char sizeText[32] = {};  // length with thousands commas
  unsigned month = 0;      // 4-bit field of the date stamp
  unsigned day = 0;        // 5-bit field of the date stamp
  char yearText[3] = {};   // last two digits of the four-digit year
};

struct ListState {
  FILE* backupFile = nullptr;   // the previous listing, read line by line
  FILE* newListing = nullptr;   // the listing being written
  std::string listingName;      // DOS names of the current pass
  std::string backupName;
  std::string listingHost;      // host paths of the two, fixed before the rename
  std::string backupHost;
  char listLine[ListLineMax + 1] = {};  // the line in hand
  std::size_t listLineLength = 0;       // bytes in listLine (NUL bytes may occur)
  long backupOffset = 0;  // bytes of the backup read so far (its read position)
  long pendingFrom = -1;  // backup offset of the first line the new listing still lacks
  bool writeFailed = false;  // a write to the new listing went wrong in this pass
  bool lineOpen = false;     // the last bytes written did not end a line (a cut piece)
  unsigned long long bytesWritten = 0;  // bytes written to the new listing in this pass
  unsigned entryCounter = 0;
  KeyCode lastKey = 0;  // outcome of the per-entry step; F2 writes the entry
  char ArchivePath[ArchivePathMax + 1] = {};
  FileFacts fileFacts;
  // DOS name that computeFileFacts has just found absent, so that the
  // existence test of the same entry needs no second look at the disk.
  std::string absentPath;
  bool askAutoRemove = true;  // the automatic-removal question is still to come
  bool autoRemove = false;    // missing files are dropped without a prompt
};
extern ListState listState;
void resetListState();

void AreaPass();
// Ending in the middle of a pass: the new listing is completed from the
// backup with the entry in hand and every line not yet read.
void finishInterruptedPass();
void closeListingFiles();

// --- listing format (list_format.cpp) ---
enum LineClass { ListingFileLine, ContinuationLine, OtherLine, EntryLine };
// Listing and backup names of the area in AreaRecordBuffer; false when the
// display directory is too long to form them.
bool formListingNames(bool cdRom, const char* downloadPath, const char* displayPath,
                      const char* areaNumber, std::string& listing, std::string& backup);
// Next line of the backup into listLine, read as DOS text: CR dropped, LF
// ends the line (and is kept), 0x1A ends the file, at most 256 characters.
// False when nothing was left to read.
bool readListLine();
// The first token of a line, upper-cased and cut to 12 characters.
void upperFirstToken(const char* line, std::size_t length, char (&token)[FileNameMax + 1]);
LineClass classifyLine(const char* line, std::size_t length);
// Bytes to the new listing with every LF written as CR LF.
void writeListingText(const char* bytes, std::size_t length);
void writeListLine();
// Ends a line that a cut piece left open, before something else is written
// or after the rest of that line was dropped.
void endOpenLine();
// Whether the line after the one in hand begins with 0x02; reads nothing.
bool nextLineIsContinuation();
// Skips the continuation lines that follow the line in hand.
void skipContinuationLines();
// The regenerated entry from the DescriptionBuffer and fileFacts.
void writeEntry(const char* fileName);

// --- file facts (file_facts.cpp) ---
void computeFileFacts(const char* fileName);
// Digits of a length (any count) grouped in threes: 7 gives 0,007.
std::string formatSize(const char* digits);

// --- extra information (extra_info.cpp) ---
void collectExtraInfo();

// --- missing files (missing_file.cpp) ---
void handleListedFile(const char* fileName);
void handleMissingFile(const char* fileName);
void keepOldEntry();
void copyEntryUnchanged();
