// The listing's format: its names, its lines read and written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "description/buffer.h"
#include "filelist/entry_words.h"
#include "filelist/listing_pieces.h"
#include "filelist/pass_state.h"

enum LineClass { ListingFileLine, ContinuationLine, OtherLine, EntryLine };
// The configuration's display path as the directory listing names begin
// with: a separator added when it has none at its end ('/' for a path written
// the Unix way, else '\\'); an empty path stays empty.
std::string displayDirectory(const char* displayPath);
// Listing and backup names of an area; false when the display directory is
// too long to form them.
bool formListingNames(bool cdRom, const char* downloadPath, const char* displayPath,
                      const char* areaNumber, std::string& listing, std::string& backup);
// Next line of the backup into listLine, read as DOS text: CR dropped, LF
// ends the line (and is kept), 0x1A ends the file, at most 256 characters.
// False when nothing was left to read.
bool readListLine(Pass& pass);
// The first token of a line, upper-cased and cut to 12 characters.
void upperFirstToken(const char* line, std::size_t length, char (&token)[FileNameMax + 1]);
LineClass classifyLine(const char* line, std::size_t length);
// DOZIDOD.AVO and the names the board gives its old listings.
bool isListingFileName(const char* upperName);
// The listing's bytes cut into the pieces readListLine takes: at most 256
// characters, CR dropped, Ctrl-Z the end.
void forEachListingPiece(const std::string& bytes, const std::function<void(const char*, std::size_t)>& visit);
// The same read from the first `end` bytes of a file as a stream, without
// moving its stdio position.
void forEachListingPieceOf(FILE* file, long long end, const std::function<void(const char*, std::size_t)>& visit);
// The first `end` bytes of a file, read without moving its stdio position;
// listingInput() is what the pass works through.
std::string fileBytes(FILE* file, long long end);
std::string listingInput(Pass& pass);
// The upper-cased name of each entry line of the first `end` bytes of a
// file, read as a stream.
void forEachEntryNameOf(FILE* file, long long end, const std::function<void(const char*)>& visit);
// The upper-cased names of the entry lines, in listing order.
std::vector<std::string> entryNames(const std::string& bytes);
// Bytes to the new listing with every LF written as CR LF.
void writeListingText(Pass& pass, const char* bytes, std::size_t length);
// Bytes to the new listing exactly as they are.
void writeListingBytes(Pass& pass, const char* bytes, std::size_t length);
// The names a pass writes beside the listing: the new listing while it is
// written, and one kept aside when the listing changed during the pass.
std::string temporaryListingName(const std::string& listingHost);
std::string keptListingName(const std::string& listingHost, int attempt);
void writeListLine(Pass& pass);
// Ends a line that a cut piece left open, before something else is written
// or after the rest of that line was dropped.
void endOpenLine(Pass& pass);
// Whether the line after the one in hand belongs to the entry in hand: it
// begins with 0x02, or it is one of the entry's '|' lines; reads nothing.
bool nextLineIsContinuation(Pass& pass);
// Skips the continuation lines that follow the line in hand.
void skipContinuationLines(Pass& pass);
// The regenerated entry: its fixed columns from the file's facts, then
// the description's lines with the board's segments behind them.
void writeEntry(Pass& pass, const char* fileName, const FileFacts& facts, const DescriptionText& words,
                const ExtraInfo& extra);
// The fixed columns a regenerated entry begins with (name, size, date and
// the two blanks after it), from the file's facts: 33 characters, more for
// a size text longer than 9.
std::string fixedColumns(const char* fileName, const FileFacts& facts);
// Whether the entry line holds the size and date text of `facts` where
// fixedColumns puts them.
bool entryHoldsFacts(const char* line, std::size_t length, const FileFacts& facts);
// Where an entry line's text begins when its fixed columns are laid out as
// fixedColumns writes them for its own size text; 0 when they are not.
std::size_t ownTextColumn(const char* line, std::size_t length);
