// The pass over one area's listing, and what the per-entry steps share.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/keycodes.h"

constexpr int ListLineMax = 256;  // characters of listLine, line end included
constexpr int ArchivePathMax = 72;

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
  char listLine[ListLineMax + 1] = {};  // the line in hand
  std::size_t listLineLength = 0;       // bytes in listLine (NUL bytes may occur)
  long pendingFrom = -1;  // backup offset of the first line the new listing still lacks
  unsigned entryCounter = 0;
  KeyCode lastKey = 0;  // outcome of the per-entry step; F2 writes the entry
  char ArchivePath[ArchivePathMax + 1] = {};
  FileFacts fileFacts;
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

void handleListedFile(const char* fileName);
void keepOldEntry();
void copyEntryUnchanged();
