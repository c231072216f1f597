// Taking a file's own description out of its archive into the buffer.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "description/buffer.h"
#include "description/description_load.h"
#include "description/outcome.h"

// How a file is read by its extension: ZIP and ARJ in capitals only, the
// others in any letter case; .EXE and .COM by what lies behind their stub.
enum class ArchiveType { None, Zip, Arj, Arc, Pak, Zoo, Program, InProcess };
ArchiveType archiveTypeOf(const char* extension);

// Where a file's description comes from.
struct DescriptionSource {
  enum Kind {
    None,          // nothing is read: no archive, or a name or file refused (outcome says which)
    Unpacker,      // `arguments` are run in a directory
    HeadersFirst,  // the archive's member directory, or a program's stub, is read first: it
                   // decides the unpacker's arguments, an in-process read or nothing
    InProcess,     // libarchive reads `archiveHost` from `start`
  } kind = None;
  ArchiveType format = ArchiveType::None;
  std::vector<std::string> arguments;  // the unpacker's program and arguments
  std::string archiveHost;             // the archive's host path
  std::int64_t start = 0;              // where the archive begins: behind a program's stub, or 0
  // "unzip", "arj", "nomarch", "unar"; "" for none, an in-process read, or a
  // program whose stub is still to be read
  const char* unpackerName = "";
  ExtractionOutcome outcome = ExtractionOutcome::NotAnArchive;  // why nothing is read
  // The file the member chosen by the walk of the headers comes out as;
  // "" where the unpacker chooses (unzip).
  std::string memberFile;
  bool knownArchive = false;  // taken for an archive: by its extension, or by its stub once read
  bool headersRead = false;   // its member directory was read
  bool operator==(const DescriptionSource&) const = default;
};

// The source for a listed name and its archive's host path. Reads nothing
// from the disk: the headers of the HeadersFirst formats are read by
// readHeaders, or by fetchDescription. A name that could reach the unpacker
// as something else is refused (NameRefused); an archive with no host path
// is Unopenable (NameRefused for the in-process formats).
DescriptionSource descriptionSource(const char* extension, const char* listedName, const std::string& archiveHost);
// A HeadersFirst source with its headers read: None (and why), Unpacker or
// InProcess. Any other source is given back as it is.
DescriptionSource readHeaders(const DescriptionSource& source);
// Whether fetching runs an unpacker, which needs a directory to run in.
bool needsDirectory(const DescriptionSource& source);

// A description as it was unpacked or read.
struct FetchedDescription {
  enum Kind { Nothing, Text, Unopenable } kind = Nothing;
  std::string bytes;     // the description file as it was unpacked
  bool stopped = false;  // a stop signal ended the unpacker or the read
  // why there is a description or none (NotAnArchive when nothing was read)
  ExtractionOutcome outcome = ExtractionOutcome::NotAnArchive;
  const char* unpacker = "";  // the program that ran, "" for none or an in-process read
  bool unpackerRan = false;   // an unpacker was started in the directory
  bool ansi = false;          // the file is a FILE_ID.ANS, drawn to text when loaded
};
// Reads the source's description. An unpacker runs in `directory`: a
// private one is left empty afterwards; an empty name stands for the
// working directory, where only the description files are removed, every
// spelling of them. whenSlow is called once when an in-process read takes
// long. Safe to call from several threads at once, each with a directory of
// its own.
FetchedDescription fetchDescription(const DescriptionSource& source, const std::string& directory,
                                    void (*whenSlow)() = nullptr);

// On the screen, for the file in hand, whose listed name is `listedName` and
// whose DOS path is `archivePath` (the name must be its last part): the
// description loaded into the buffer in the current format and the current
// page drawn, with "Searching For ..." while an archive is read and the
// messages of a description found. description.lastOutcome and
// description.lastUnpacker say afterwards why it found one or none. A stop
// signal during the read ends the program with status 1.
//
// .ZIP goes to unzip; .ARJ to arj, .ARC to nomarch, .PAK and .ZOO to unar,
// each asked only for a description file that their headers, walked first,
// show at the top of the archive; .EXE and .COM are read as the ZIP, ARJ,
// LHA or RAR archive behind the program's stub, and a plain program costs
// two reads and no unpacker; the formats of archive_reader.h are read
// in-process.
void extractDescription(const char* listedName, const char* archivePath);

// Deletes FILE_ID.DIZ and DESC.SDI, in every spelling, from the working
// directory, so that one left by an earlier run is not taken for a file.
void deleteDescriptionFiles();

// A listed name that may be handed to an unpacker: no wild card, separator,
// drive colon, quote, interpreter character or control byte.
bool nameSafeToUnpack(const char* name);

// outcomeText, with the unpacker named where one is missing: "unzip not found".
std::string outcomeText(ExtractionOutcome outcome, const char* unpacker);
// The same on the screen: the messages of an unpacked file, then the page.
void showFetchedDescription(const FetchedDescription& fetched);
// Fills the buffer from fetched bytes exactly as from an unpacked file;
// false (and the placeholder in line 0) when they could not be opened.
// `load`, when given, says what the load made of them.
bool loadFetchedDescription(const FetchedDescription& fetched, DescriptionLoad* load = nullptr);
