#include "description/unpacker_run.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "description/left_file.h"

namespace {
// Unpackers that write what they could of a damaged member, with a failing
// status; what they leave then is no description.
bool strictUnpacker(const char* unpacker) {
  return std::strcmp(unpacker, "nomarch") == 0 || std::strcmp(unpacker, "unar") == 0;
}

// unzip's statuses from 50 up (disk full, archive ended early, interrupted,
// password) leave a member cut short where they leave one at all.
bool memberCutShort(const RunResult& run, const char* unpacker) {
  return std::strcmp(unpacker, "unzip") == 0 && run.exitStatus >= 50;
}

// Whether what the run left may be taken for the description.
bool runGaveFiles(const RunResult& run, const char* unpacker) {
  if (run.end != RunEnd::Finished && run.end != RunEnd::NotStarted) return false;
  if (run.end == RunEnd::Finished && memberCutShort(run, unpacker)) return false;
  return !(strictUnpacker(unpacker) && run.end == RunEnd::Finished && run.exitStatus != 0);
}
}  // namespace

ExtractionOutcome runOutcome(const RunResult& run, const char* unpacker) {
  if (run.end == RunEnd::NotStarted)
    return run.programFound ? ExtractionOutcome::UnpackerFailed : ExtractionOutcome::UnpackerMissing;
  if (run.end == RunEnd::Stopped) return ExtractionOutcome::Stopped;
  if (run.end == RunEnd::OverLimit)
    return run.overTime ? ExtractionOutcome::KilledAtTimeLimit : ExtractionOutcome::TooLarge;
  int status = run.exitStatus;
  if (std::strcmp(unpacker, "unzip") == 0) {
    if (status == 0 || status == 1 || status == 11) return ExtractionOutcome::NoDescription;
    if (status == 81 || status == 82) return ExtractionOutcome::ArchiveEncrypted;
    if (status == 2 || status == 3 || status == 9 || status == 51) return ExtractionOutcome::ArchiveDamaged;
    return ExtractionOutcome::UnpackerFailed;
  }
  // the others were asked only for members their headers showed
  return (status >= 0 && status <= 3) || status == 9 ? ExtractionOutcome::ArchiveDamaged
                                                      : ExtractionOutcome::UnpackerFailed;
}

namespace {
// Whether the private directory holds nothing but the chosen member's file.
bool onlyChosenCameOut(const std::string& directory, const std::string& memberFile) {
  std::error_code ec;
  for (auto& entry : std::filesystem::directory_iterator(directory, ec))
    if (entry.path().filename() != memberFile) return false;
  return true;
}

// A private directory is made by the caller; one that is not there (or is
// no directory) is never run in.
bool directoryMissing(const std::string& directory) {
  struct stat st;
  return !directory.empty() && (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode));
}

// errno when the directory cannot be read, -1 when it holds anything, 0
// when it is there and empty.
int directoryState(const std::string& directory) {
  DIR* dir = opendir(directory.c_str());
  if (!dir) return errno;
  int state = 0;
  while (dirent* e = readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) state = -1;
  closedir(dir);
  return state;
}

// A directory that cannot be read for want of descriptors or memory says so,
// and the run is tried again; one that cannot be read otherwise, or that
// still holds an earlier run's files, is no place to run in.
ExtractionOutcome unusableDirectory(int state) {
  noteShortage(state);
  return state > 0 && startShortage(state) ? ExtractionOutcome::StartRefused : ExtractionOutcome::DirectoryFailed;
}

// Whatever the unpacker left goes, folders and links included: as
// directoryState, errno when it cannot be read, -1 when anything stays.
int emptyDirectory(const std::string& directory) {
  std::error_code ec, removal;
  bool stays = false;
  for (auto& entry : std::filesystem::directory_iterator(directory, ec))
    if (std::filesystem::remove_all(entry.path(), removal) == static_cast<std::uintmax_t>(-1)) stays = true;
  return ec ? ec.value() : stays ? -1 : 0;
}
}  // namespace

namespace {
// The sysop's own files stay; what came out of the archive goes.
void takeFromWorkingDirectory(const RunResult& run, const DescriptionSource& source, FetchedDescription& fetched) {
  DescriptionFiles files = descriptionFilesIn("");
  if (runGaveFiles(run, source.unpackerName)) readLeftFile("", onlyChosen(files, source.memberFile), fetched);
  removeDescriptionFiles("", files);
}

void takeFromPrivateDirectory(const RunResult& run, const DescriptionSource& source, const std::string& directory,
                              FetchedDescription& fetched) {
  int state = directoryState(directory);
  if (state > 0) {
    // what the run left cannot be looked at: not taken for an archive without one
    fetched.outcome = unusableDirectory(state);
  } else if (runGaveFiles(run, source.unpackerName)) {
    if (source.memberFile.empty() || onlyChosenCameOut(directory, source.memberFile))
      readLeftFile(directory, onlyChosen(descriptionFilesIn(directory), source.memberFile), fetched);
    else
      fetched.outcome = ExtractionOutcome::Ambiguous;
  }
  emptyDirectory(directory);
}
}  // namespace

FetchedDescription runUnpacker(const DescriptionSource& source, const std::string& directory) {
  FetchedDescription fetched;
  fetched.unpacker = source.unpackerName;
  if (directoryMissing(directory)) {
    fetched.outcome = ExtractionOutcome::DirectoryFailed;
    return fetched;
  }
  if (!directory.empty()) {
    // an earlier run's files, left when its emptying failed, are not this one's
    if (int state = emptyDirectory(directory)) {
      fetched.outcome = unusableDirectory(state);
      return fetched;
    }
  }
  RunResult run = runLimited(source.arguments, RunLimits{}, directory);
  fetched.unpackerRan = true;
  fetched.stopped = run.end == RunEnd::Stopped;
  fetched.outcome = runOutcome(run, source.unpackerName);
  if (directory.empty())
    takeFromWorkingDirectory(run, source, fetched);
  else
    takeFromPrivateDirectory(run, source, directory, fetched);
  return fetched;
}
