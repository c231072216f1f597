// Who decides, entry by entry, what the area pass writes: the description
// editor and the missing-file dialogue on the screen, or the batch policy.
// The pass hands over the entry in hand and writes what the operator
// decides; extraction, file facts and the entry writer are the same for both.
#pragma once
#include <cstddef>
#include <string>

#include "filelist/pass.h"

struct FileFacts;

struct EntryInHand {
  const char* name;         // upper-cased listed name
  const FileFacts& facts;   // its file's size and date
  const char* archivePath;  // download path and name, as DOS names it
  const char* firstLine;    // the entry's first line as read (none for a new file)
  std::size_t firstLineLength;
  std::size_t ordinal;      // 0-based among the listing's entries; SIZE_MAX for a new file
  // Where the lines after the first stand: the old listing's descriptor
  // (-1 for none), the offset they begin at and the end of what the pass reads.
  int listingFd = -1;
  long long following = 0;
  long long listingEnd = 0;
};
// Up to `most` bytes of the old listing after the entry's first line, as
// they stand (CR included).
std::string bytesAfter(const EntryInHand& entry, std::size_t most);

// The listing a pass is about to read, for an operator that reads ahead.
struct PassStart {
  int listingFd = -1;         // the old listing; -1 for an area's first listing
  long long listingEnd = 0;   // the end of what the pass reads of it
  std::string downloadPath;   // the area's, as its files are named
};

struct PassOperator {
  virtual ~PassOperator() = default;
  // The listing's names are known (`listingFile` is the host file that holds
  // it) and nothing on the board is touched yet: false leaves the area
  // unprocessed, with the reason in `refusal`.
  virtual bool mayStart(const std::string& listingFile, std::string& refusal) { (void)listingFile, (void)refusal; return true; }
  // The area's header: its number, name and whether it is a CD-ROM area.
  virtual void areaOpened(const char* number, const char* name, bool cdRom) { (void)number, (void)name, (void)cdRom; }
  // The listing is open and nothing is written yet.
  virtual void passStarting(const PassStart& start) { (void)start; }
  // A line naming one of the board's listings is dropped.
  virtual void lineSkipped(const char* name) { (void)name; }
  // The listed file exists: fills the description buffer for a Save.
  virtual EntryDecision existingFile(const EntryInHand& entry) = 0;
  // The listed file is not in the download directory: Keep or LeaveOut (or Stop).
  virtual EntryDecision missingFile(const EntryInHand& entry) = 0;
  // A file of the download directory that no listing names: fills the
  // description buffer; Save adds it.
  virtual EntryDecision newFile(const EntryInHand& entry) = 0;
  // The new listing is complete and nothing on the board is touched yet:
  // false leaves the listing as it was, with the reason in `refusal`.
  virtual bool mayCommit(std::string& refusal) { (void)refusal; return true; }
  // The pass has ended, whatever way.
  virtual void passEnded() {}
};
