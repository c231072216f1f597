#include "description/extract.h"

#include <cstring>

#include "description/archive_reader.h"
#include "description/unpacker_run.h"
#include "description/zip_directory.h"
#include "platform/signals.h"
#include "platform/shortage.h"

namespace {
constexpr const char* Placeholder = "File_id.diz Or Desc.sdi Could Not Be Found";

FetchedDescription readInProcess(const DescriptionSource& source, void (*whenSlow)()) {
  FetchedDescription fetched;
  fetched.outcome = readArchiveLeashed(source.archiveHost, source.start, fetched.bytes, whenSlow, &fetched.ansi);
  if (fetched.outcome == ExtractionOutcome::Description) fetched.kind = FetchedDescription::Text;
  // What is missing is named: the reader program, else the library itself.
  if (fetched.outcome == ExtractionOutcome::UnpackerMissing)
    fetched.unpacker = archiveReaderProgram().empty() ? ArchiveReaderName : "libarchive";
  fetched.stopped = fetched.outcome == ExtractionOutcome::Stopped || stopRequested();
  return fetched;
}

// A stored or deflated description read in the program, or the reason for
// none, as unzip's run would have told it.
FetchedDescription fetchedFromZip(ZipDescription& zip) {
  FetchedDescription fetched;
  fetched.outcome = zip.outcome;
  if (zip.outcome == ExtractionOutcome::Description) {
    fetched.kind = FetchedDescription::Text;
    fetched.bytes = std::move(zip.bytes);
    fetched.ansi = zip.ansi;
  }
  fetched.stopped = stopRequested();
  return fetched;
}
}  // namespace

FetchedDescription fetchDescription(const DescriptionSource& source, const std::string& directory,
                                    void (*whenSlow)()) {
  clearStartShortage();
  DescriptionSource read = readHeaders(source);
  if (read.kind == DescriptionSource::InProcess) return readInProcess(read, whenSlow);
  bool unzipRuns = read.kind == DescriptionSource::Unpacker && std::strcmp(read.unpackerName, "unzip") == 0;
  if (unzipRuns) {
    ZipDescription zip = readZipDescription(read.archiveHost);
    if (zip.decided) return fetchedFromZip(zip);
    if (lastStartShortage() != 0) {  // the archive could not be opened for want of descriptors
      FetchedDescription refused;
      refused.outcome = ExtractionOutcome::StartRefused;
      refused.unpacker = read.unpackerName;
      return refused;
    }
    // unzip would only skip a locked member: it is never started for one
    if (zip.locked) read = nothingRead(read, ExtractionOutcome::ArchiveEncrypted);
  }
  FetchedDescription fetched;
  if (read.kind == DescriptionSource::Unpacker) return runUnpacker(read, directory);
  fetched.outcome = read.outcome;
  fetched.unpacker = read.unpackerName;
  return fetched;
}

bool loadFetchedDescription(const FetchedDescription& fetched, DescriptionLoad* load) {
  clearDescription();
  if (fetched.kind == FetchedDescription::Nothing) return true;
  if (fetched.kind == FetchedDescription::Unopenable) {
    std::strncpy(description.DescriptionBuffer[0], Placeholder, DescriptionLineChars);
    return false;
  }
  if (fetched.bytes.empty()) return true;  // an empty file
  DescriptionLoad made =
      loadDescriptionBytes(fetched.bytes, static_cast<DescriptionFormat>(description.descriptionFormat), fetched.ansi);
  if (load) *load = made;
  return true;
}

namespace {
// libarchive's formats: nothing goes through the working directory, and no
// unpacker is named.
FetchedDescription readInHand(const DescriptionSource& source, void (*whenSlow)()) {
  FetchedDescription fetched;
  fetched.outcome = source.outcome;
  if (source.kind == DescriptionSource::InProcess) fetched = fetchDescription(source, "", whenSlow);
  fetched.unpacker = "";
  fetched.stopped = fetched.stopped || stopRequested();
  return fetched;
}

// Without an unpacker run only a file put there from outside can be found.
FetchedDescription fileLeftInHand(const DescriptionSource& source) {
  FetchedDescription fetched;
  if (!description.workingDirectoryClean) fetched = takeFileLeftInWorkingDirectory();
  if (fetched.kind == FetchedDescription::Nothing) fetched.outcome = source.outcome;
  fetched.unpacker = source.unpackerName;
  return fetched;
}
}  // namespace

FetchedDescription fetchDescriptionInHand(const DescriptionSource& source, void (*whenSlow)()) {
  if (source.format == ArchiveType::InProcess || source.kind == DescriptionSource::InProcess)
    return readInHand(source, whenSlow);
  if (source.kind != DescriptionSource::Unpacker) return fileLeftInHand(source);
  FetchedDescription fetched = fetchDescription(source, "");
  if (fetched.unpackerRan) workingDirectoryCleaned();
  return fetched;
}
