// The pass over one area's listing, and what the per-entry steps share.
#pragma once
#include <cstdint>
#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/keycodes.h"

struct PassOperator;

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

// How a pass left its listing.
enum class PassEnd {
  NoPassOpen,     // no listing was being written
  Replaced,       // the new listing took the old one's place
  LeftUnchanged,  // a write failed: the listing is as it was before the pass
  KeptAside,      // the listing changed meanwhile: the new one has a name of its own
};

struct ListState {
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
  // The file that is replaced: the listing itself, or the file a listing
  // that is a symbolic link points to (the link stays).
  std::string targetHost;
  bool listingIsLink = false;
  uint64_t inputHash = 0;  // of the first inputEnd bytes, as the pass read them
  int lockFd = -1;         // this run's lock on the listing, while a pass holds it
  bool waitForLock = false;  // wait for another run to let go instead of skipping
  // Replaced listings are kept here, one folder per area; none when empty.
  std::string historyDirectory;
  int historyKeep = 10;  // listings kept per area
  std::string historyError;  // why the latest replaced listing is not in the history
  // Why the latest area was not processed, for the batch report:
  // "not processed: ..." or "skipped: ..."; empty when it was.
  std::string refusal;
  // Bytes of the listing the pass works through: its length when the pass
  // began. What the board appends after that is carried over as it stands.
  long long inputEnd = LLONG_MAX;
  unsigned listingOwner = 0, listingGroup = 0, listingMode = 0;  // given to the new listing
  std::string keptAsName;  // DOS name of a new listing kept aside
  bool runFailed = false;  // a pass of this run could not replace its listing
  PassOperator* passOperator = nullptr;  // who decides; the screen's when null
  PassEnd lastPassEnd = PassEnd::NoPassOpen;  // how the latest pass left its listing
  unsigned skippedLines = 0;  // listing-file lines dropped by the current pass
  // New uploads: files of the download directory no listing names yet are
  // offered after the last entry.
  bool addNewFiles = false;
  unsigned addedFiles = 0;             // new files the current pass added
  std::vector<std::string> notAdded;   // names that cannot stand in a listing
  // A dry run writes nothing on the board: the new listing stays in memory.
  bool dryRun = false;
  std::string dryRunListing;
  char listLine[ListLineMax + 1] = {};  // the line in hand
  std::size_t listLineLength = 0;       // bytes in listLine (NUL bytes may occur)
  long backupOffset = 0;  // bytes of the backup read so far (its read position)
  long lineStart = 0;     // backup offset where the line in hand begins
  // When set (batch), the bytes written for the entry in hand are kept in
  // entryBytes, to be told apart from the entry's old bytes.
  bool captureEntries = false;
  std::string entryBytes;
  long pendingFrom = -1;  // backup offset of the first line the new listing still lacks
  bool writeFailed = false;  // a write to the new listing went wrong in this pass
  bool lineOpen = false;     // the last bytes written did not end a line (a cut piece)
  unsigned long long bytesWritten = 0;  // bytes written to the new listing in this pass
  unsigned entryCounter = 0;
  KeyCode lastKey = 0;  // outcome of the per-entry step; F2 writes the entry
  char ArchivePath[ArchivePathMax + 1] = {};
  FileFacts fileFacts;
  // DOS name that computeFileFacts looked up last, and whether it is a plain
  // file: the existence test of the same entry needs no second look.
  std::string lookedUpPath;
  bool lookedUpPlain = false;
  bool askAutoRemove = true;  // the automatic-removal question is still to come
  bool autoRemove = false;    // missing files are dropped without a prompt
};
extern ListState listState;
void resetListState();

void AreaPass();
// Ending in the middle of a pass: the new listing is completed from the
// backup with the entry in hand and every line not yet read, then put in
// the listing's place. Sets the closing text when that fails.
PassEnd finishInterruptedPass();
// Puts the bytes of a kept listing in the listing's place of the area in
// AreaRecordBuffer, the way a pass replaces it (its lock taken, the listing
// it replaces kept in the history). False with what went wrong.
bool restoreListing(const std::string& sourceHost, std::string& outcome);
// What became of the listing of the current area, for the closing line.
std::string passEndText(PassEnd end);
void closeListingFiles();

// --- listing format (list_format.cpp) ---
enum LineClass { ListingFileLine, ContinuationLine, OtherLine, EntryLine };
// The configuration's display path as the directory listing names begin
// with: a separator added when it has none at its end ('/' for a path written
// the Unix way, else '\\'); an empty path stays empty.
std::string displayDirectory(const char* displayPath);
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
// DOZIDOD.AVO and the names the board gives its old listings.
bool isListingFileName(const char* upperName);
// The listing's bytes cut into the pieces readListLine takes: at most 256
// characters, CR dropped, Ctrl-Z the end.
void forEachListingPiece(const std::string& bytes, const std::function<void(const char*, std::size_t)>& visit);
// The first `end` bytes of a file, read without moving its stdio position;
// listingInput() is what the pass works through.
std::string fileBytes(FILE* file, long long end);
std::string listingInput();
// The upper-cased names of the entry lines, in listing order.
std::vector<std::string> entryNames(const std::string& bytes);
// Bytes to the new listing with every LF written as CR LF.
void writeListingText(const char* bytes, std::size_t length);
// Bytes to the new listing exactly as they are.
void writeListingBytes(const char* bytes, std::size_t length);
// The names a pass writes beside the listing: the new listing while it is
// written, and one kept aside when the listing changed during the pass.
std::string temporaryListingName(const std::string& listingHost);
std::string keptListingName(const std::string& listingHost, int attempt);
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
// The fixed columns a regenerated entry begins with (name, size, date and
// the two blanks after it), from fileFacts: 33 characters, more for a size
// text longer than 9.
std::string fixedColumns(const char* fileName);
// Whether the entry line holds the size and date text of fileFacts where
// fixedColumns puts them.
bool entryHoldsFacts(const char* line, std::size_t length);
// Where an entry line's text begins when its fixed columns are laid out as
// fixedColumns writes them for its own size text; 0 when they are not.
std::size_t ownTextColumn(const char* line, std::size_t length);

// --- file facts (file_facts.cpp) ---
void computeFileFacts(const char* fileName);
// Digits of a length (any count) grouped in threes: 7 gives 0,007.
std::string formatSize(const char* digits);

// --- extra information (extra_info.cpp) ---
void collectExtraInfo();

// --- new uploads (new_files.cpp) ---
// The files to add, upper-cased and in order; `refused` gets the names that
// cannot stand in the listing's name column.
std::vector<std::string> findNewFiles(std::vector<std::string>& refused);
// Offers each new file to the operator and writes the entries it takes.
void addNewFiles();

// --- missing files (missing_file.cpp) ---
void handleListedFile(const char* fileName);
void handleMissingFile(const char* fileName);
void keepOldEntry();
void copyEntryUnchanged();
// The same with another first line in place of the one in hand.
void copyEntryWithFirstLine(const char* line, std::size_t length);
