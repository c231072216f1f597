// The state of one pass over an area: made by runAreaPass (or a restore) on
// its own stack, handed to the steps that need it, gone when it returns.
#pragma once
#include <cstdint>
#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "filelist/file_facts.h"
#include "filelist/pass.h"

constexpr int ListLineMax = 256;  // characters of listLine, line end included
constexpr int FileNameMax = 12;    // first token of an entry line
constexpr int PhysicalLineMax = 254;  // characters of a written line before its end

// The entry in hand, from its line to what was written for it.
struct EntryInWork {
  char ArchivePath[ArchivePathMax + 1] = {};  // download path and name
  // The file as computeFileFacts looked it up: the existence test of the
  // same entry needs no second look.
  FileLook file;
  // With a sink, the bytes read for the entry (CR included) and the bytes
  // written for it.
  std::string oldBytes;
  std::string entryBytes;
  // Where the entry's '|' continuation lines end in the backup; lines before
  // it are the entry's own, as its 0x02 lines are.
  long long pipeRunEnd = 0;
};

// A line or entry the new listing got byte for byte: where it was read in
// the listing and where it was written in the new one.
struct KeptStretch {
  long long oldAt = 0;
  long long newAt = 0;
  long long length = 0;
};

// Where the new listing holds the listing's bytes as they were read: runs
// of lines and entries kept byte for byte, each run where both listings go
// on together, in listing order. Few: a run ends only at a rewritten entry,
// and past the cap an edit is kept apart instead of carried.
struct KeptRuns {
  static constexpr std::size_t Cap = 1 << 14;
  std::vector<KeptStretch> runs;
  void add(const KeptStretch& stretch);
  void release();
};

// The pass in work's own fields, and the entry in hand's. The files and
// the lock it holds are let go of when it ends, whatever way.
struct Pass {
  Pass() = default;
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;
  ~Pass();
  // The previous listing, read line by line: the listing's own file, opened
  // before the backup was linked to it, so both name the same bytes.
  FILE* backupFile = nullptr;
  FILE* newListing = nullptr;   // the new listing, under its temporary name
  std::vector<char> readBuffer, writeBuffer;  // stdio buffers of the two
  std::string listingName;      // DOS names of the current pass
  std::string backupName;
  std::string listingHost;      // host paths of the listing, its backup and
  std::string backupHost;       // the new listing while it is written
  std::string temporaryHost;
  std::string backupTemporaryHost;  // the new backup until it takes the old one's place
  bool rotateBackup = true;         // a restore leaves QWFILES.BAK as it is
  // The file that is replaced: the listing itself, or the file a listing
  // that is a symbolic link points to (the link stays).
  std::string targetHost;
  bool listingIsLink = false;
  bool listingNew = false;  // not there yet: the pass (--add-new) makes the area's first listing
  uint64_t inputHash = 0;  // of the first inputEnd bytes, as the pass read them
  int lockFd = -1;         // this run's lock on the listing, while a pass holds it
  PassRequest request;     // of the pass in work
  PassResult result;       // of the pass in work, filled as it goes
  // Bytes of the listing the pass works through: its length when the pass
  // began. What the board appends after that is carried over as it stands.
  long long inputEnd = LLONG_MAX;
  unsigned listingOwner = 0, listingGroup = 0, listingMode = 0;  // given to the new listing
  char listLine[ListLineMax + 1] = {};  // the line in hand
  std::size_t listLineLength = 0;       // bytes in listLine (NUL bytes may occur)
  long backupOffset = 0;  // bytes of the backup read so far (its read position)
  long lineStart = 0;     // backup offset where the line in hand begins
  // CRs a look for a continuation line read past that begin the next line:
  // with a sink, they are that line's bytes, not the entry's.
  long heldCarriageReturns = 0;
  bool captureEntries = false;  // with a sink: the entry's new bytes are kept
  long pendingFrom = -1;  // backup offset of the first line the new listing still lacks
  bool writeFailed = false;  // a write to the new listing went wrong in this pass
  bool lineOpen = false;     // the last bytes written did not end a line (a cut piece)
  unsigned long long bytesWritten = 0;  // bytes written to the new listing in this pass
  unsigned entryCounter = 0;
  // Of the pass in work, in listing order: an edit the board makes in place
  // as the listing is replaced can be carried over only inside one of them.
  KeptRuns keptRuns;
  EntryInWork entry;
};
// Closes both listings of the pass and lets go of its lock.
void closeListingFiles(Pass& pass);

