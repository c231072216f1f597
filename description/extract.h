// Taking a file's own description out of its archive into the buffer.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "description/buffer.h"
#include "description/outcome.h"

// Runs the unpacker for the file in hand (description.fileName,
// description.archiveExtension, listState.entry.ArchivePath), loads FILE_ID.DIZ or
// DESC.SDI from the working directory in the current format, draws the
// current page and deletes both files. description.lastOutcome and
// description.lastUnpacker say afterwards why it found one or none.
//
// .ZIP goes to unzip; .ARJ to arj, .ARC to nomarch, .PAK and .ZOO to unar,
// each asked only for a description file that their headers, walked first,
// show at the top of the archive; .EXE and .COM are read as the ZIP, ARJ,
// LHA or RAR archive behind the program's stub, and a plain program costs
// two reads and no unpacker; the formats of archive_reader.h are read
// in-process.
void extractDescription();

// Deletes FILE_ID.DIZ and DESC.SDI, in every spelling, from the working
// directory, so that one left by an earlier run is not taken for a file.
void deleteDescriptionFiles();

// A listed name that may be handed to an unpacker: no wild card, separator,
// drive colon, quote, interpreter character or control byte.
bool nameSafeToUnpack(const char* name);
// The argument list that unpacks the description files of the file in hand;
// empty when no unpacker is to run for it.
std::vector<std::string> unpackerArguments();
// The same for a file and a host path given, with no state of the pass; for
// the formats read in-process, the list that stands for that read
// (description/archive_reader.h), which fetchDescription then does.
std::vector<std::string> unpackerArgumentsFor(const char* extension, const char* listedName,
                                              const std::string& archiveHost);

// The program a list from unpackerArgumentsFor starts: "unzip", "arj",
// "nomarch", "unar"; "" for an in-process read or a self-extracting program
// (whose unpacker is known only once its stub is read).
const char* unpackerOf(const std::vector<std::string>& arguments);
// Whether such a list runs its unpacker in a directory (every list but an
// in-process read's).
bool needsDirectory(const std::vector<std::string>& arguments);

// A description taken away from the screen, for the batch pass: the
// unpacker runs in `directory`, which is left empty afterwards. Safe to call
// from several threads at once, each with a directory of its own.
struct FetchedDescription {
  enum Kind { Nothing, Text, Unopenable } kind = Nothing;
  std::string bytes;     // the description file as it was unpacked
  bool stopped = false;  // a stop signal ended the unpacker
  // why there is a description or none (NotAnArchive when nothing was read)
  ExtractionOutcome outcome = ExtractionOutcome::NotAnArchive;
  const char* unpacker = "";  // the program that ran, "" for none or an in-process read
};
// outcomeText, with the unpacker named where one is missing: "unzip not found".
std::string outcomeText(ExtractionOutcome outcome, const char* unpacker);
FetchedDescription fetchDescription(const std::vector<std::string>& arguments, const std::string& directory);
// The same on the screen: the messages of an unpacked file, then the page.
void showFetchedDescription(const FetchedDescription& fetched);
// Fills the buffer from fetched bytes exactly as from an unpacked file;
// false (and the placeholder in line 0) when they could not be opened.
bool loadFetchedDescription(const FetchedDescription& fetched);

// Fills the buffer from lines 0 on, reading the file as DOS text.
void loadDescription(FILE* file, DescriptionFormat format);
