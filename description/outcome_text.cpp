/*
 * Gives each outcome fixed words for a report and sorts failures from ordinary results; the form
 * that takes an unpacker handles one case itself and leaves the rest to the switch.
 */
#include <string>

#include "description/outcome.h"

std::string outcomeText(ExtractionOutcome outcome, const char* unpacker) {
  // The pointer is tested before it is read, so null and "" both fall through to the general
  // words, while "arj" gives "arj not found".
  if (outcome == ExtractionOutcome::UnpackerMissing && unpacker && *unpacker) return std::string(unpacker) + " not found";
  return outcomeText(outcome);
}

const char* outcomeText(ExtractionOutcome outcome) {
  // Without a default label, a compiler that warns about unhandled enumerators can point out a new
  // outcome that has no words yet.
  switch (outcome) {
    case ExtractionOutcome::Description: return "description taken";
    case ExtractionOutcome::NoDescription: return "no description";
    case ExtractionOutcome::NotAnArchive: return "no archive";
    case ExtractionOutcome::NameRefused: return "name refused";
    case ExtractionOutcome::UnpackerMissing: return "unpacker not found";
    case ExtractionOutcome::UnpackerFailed: return "unpacker failed";
    case ExtractionOutcome::KilledAtTimeLimit: return "killed at its time limit";
    case ExtractionOutcome::TooLarge: return "more than 1 MiB";
    case ExtractionOutcome::KilledAtMemoryLimit: return "killed at its memory limit";
    case ExtractionOutcome::ArchiveDamaged: return "archive damaged";
    case ExtractionOutcome::ArchiveEncrypted: return "description encrypted";
    case ExtractionOutcome::DirectoryFailed: return "private directory could not be made";
    case ExtractionOutcome::Unopenable: return "could not be opened";
    case ExtractionOutcome::Ambiguous: return "ambiguous";
    case ExtractionOutcome::Stopped: return "stopped";
    case ExtractionOutcome::StartRefused: return "unpacker could not be started for want of memory, processes or descriptors";
    case ExtractionOutcome::DirectoryUnread: return "download directory could not be read for want of memory or descriptors";
  }
  // Reached only by a value that is no enumerator, so the result is never null.
  return "unknown";
}

bool outcomeIsFailure(ExtractionOutcome outcome) {
  // Failures are defined by exclusion: a newly added outcome counts as one until it is listed
  // here.
  return outcome != ExtractionOutcome::Description && outcome != ExtractionOutcome::NoDescription &&
         outcome != ExtractionOutcome::NotAnArchive;
}
