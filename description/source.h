// Choosing where a file's description comes from: its archive type, the
// unpacker and its arguments, or an in-process read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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
// The source of the file in hand, its headers read: `listedName` as the
// listing names it, `archivePath` its DOS path, which must end with that
// name (NameRefused when it does not).
DescriptionSource sourceInHand(const char* listedName, const char* archivePath);
// Whether fetching runs an unpacker, which needs a directory to run in.
bool needsDirectory(const DescriptionSource& source);
// A source that reads nothing, and why.
DescriptionSource nothingRead(DescriptionSource source, ExtractionOutcome why);

// A listed name that may be handed to an unpacker: no wild card, separator,
// drive colon, quote, interpreter character or control byte.
bool nameSafeToUnpack(const char* name);
