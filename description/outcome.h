// Why an archive gave its description or none: for the reports of a run,
// which name every file whose description could not be read for a reason
// other than that it has none.
#pragma once
#include <string>

enum class ExtractionOutcome {
  Description,          // a description file was found and taken
  NoDescription,        // the archive holds none at its top
  NotAnArchive,         // the name is no archive read here, or a program with none behind its stub
  NameRefused,          // the listed name could reach the unpacker as something else
  UnpackerMissing,      // the unpacker is not installed (the result names it)
  UnpackerFailed,       // it could not be started or ended with an error of its own
  KilledAtTimeLimit,    // it ran past its time and was killed
  TooLarge,             // the description file is longer than 1 MiB
  KilledAtMemoryLimit,  // an in-process read needed more memory than it may have
  ArchiveDamaged,       // the archive is cut short or holds bytes of no archive
  ArchiveEncrypted,     // the description file is locked with a password
  DirectoryFailed,      // the private directory for the unpacker could not be made
  Unopenable,           // the description file came out but could not be opened
  Ambiguous,            // the unpacker left more than the one member chosen
  Stopped,              // a stop signal ended the run
  StartRefused,         // the unpacker could not start for want of memory, processes or descriptors, tried again
  DirectoryUnread,      // the download directory could not be read for want of memory or descriptors: kept unlooked at
};

// A few words for a report: "archive damaged", "more than 1 MiB", ...
const char* outcomeText(ExtractionOutcome outcome);
// The same, with the unpacker named where one is missing: "unzip not found".
std::string outcomeText(ExtractionOutcome outcome, const char* unpacker);
// Whether a report names the file: every outcome but a description found,
// none held, or no archive.
bool outcomeIsFailure(ExtractionOutcome outcome);
