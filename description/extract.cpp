#include "description/extract.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "console/console.h"
#include "description/archive_headers.h"
#include "description/archive_reader.h"
#include "description/zip_directory.h"
#include "platform/ascii.h"
#include "platform/dosfs.h"
#include "platform/signals.h"
#include "platform/spawn.h"

namespace {
constexpr const char* DizName = "file_id.diz";
constexpr const char* SdiName = "desc.sdi";
constexpr const char* AnsName = "file_id.ans";
constexpr const char* Placeholder = "File_id.diz Or Desc.sdi Could Not Be Found";
// Refused in a listed name: wild cards (brackets are wild cards to unzip),
// separators, the drive colon, quotes, and what a command interpreter gives a
// meaning of its own: redirection, pipe, command separators, variable marks.
constexpr const char RefusedInName[] = "*?[]\\/:\"'`<>|&;,=^%";

// Every spelling of the description files in the working directory, from
// one read of it: the exact one first, then the others in byte order.
// Unpackers keep the case stored in the archive.
struct DescriptionFiles {
  std::vector<std::string> diz, sdi, ans;
};

// "" and "." stand for the working directory.
std::string inDirectory(const std::string& dir, const std::string& name) {
  return dir.empty() || dir == "." ? name : dir + "/" + name;
}

DescriptionFiles scanDirectory(const std::string& path) {
  DescriptionFiles found;
  if (DIR* dir = opendir(path.empty() ? "." : path.c_str())) {
    while (dirent* e = readdir(dir)) {
      if (equalNoCase(e->d_name, DizName)) found.diz.emplace_back(e->d_name);
      if (equalNoCase(e->d_name, SdiName)) found.sdi.emplace_back(e->d_name);
      if (equalNoCase(e->d_name, AnsName)) found.ans.emplace_back(e->d_name);
    }
    closedir(dir);
  }
  for (auto [list, name] : {std::pair{&found.diz, DizName}, {&found.sdi, SdiName}, {&found.ans, AnsName}})
    std::sort(list->begin(), list->end(), [name = name](const std::string& a, const std::string& b) {
      bool exactA = a == name, exactB = b == name;
      return exactA != exactB ? exactA : a < b;
    });
  return found;
}

DescriptionFiles scanWorkingDirectory() { return scanDirectory("."); }

// The spelling that counts as the description file: a regular file, no link.
std::string regularOf(const std::string& dir, const std::vector<std::string>& spellings) {
  for (const std::string& spelling : spellings)
    if (isRegularNoLink(inDirectory(dir, spelling))) return inDirectory(dir, spelling);
  return {};
}

// The file came out of an archive: a link put in its place after the search
// must not lead the read elsewhere.
FILE* openNoFollow(const std::string& name) {
  if (name.empty()) return nullptr;
  int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  FILE* file = fdopen(fd, "rb");
  if (!file) close(fd);
  return file;
}

void deleteAll(const std::string& dir, const DescriptionFiles& files) {
  for (const auto* list : {&files.diz, &files.sdi, &files.ans})
    for (const std::string& spelling : *list) unlink(inDirectory(dir, spelling).c_str());
}
void deleteAll(const DescriptionFiles& files) { deleteAll(".", files); }

void messageAt22(const char* text) {
  clearMessageLines(22, 23);
  moveCursor(6, 22);
  writeText("%s", text);
}
}  // namespace

bool nameSafeToUnpack(const char* name) {
  if (!name || !*name) return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    if (*p <= 0x20 || *p == 0x7F || std::strchr(RefusedInName, *p)) return false;
  return true;
}

ArchiveType archiveTypeOf(const char* extension) {
  using F = ArchiveType;
  if (std::strcmp(extension, ".ZIP") == 0) return F::Zip;
  if (std::strcmp(extension, ".ARJ") == 0) return F::Arj;
  if (readsInProcess(extension)) return F::InProcess;
  if (equalNoCase(extension, ".ARC")) return F::Arc;
  if (equalNoCase(extension, ".PAK")) return F::Pak;
  if (equalNoCase(extension, ".ZOO")) return F::Zoo;
  if (equalNoCase(extension, ".EXE") || equalNoCase(extension, ".COM")) return F::Program;
  return F::None;
}

namespace {
// a relative path must not begin with '-', or it would be read as options
std::string argumentPath(const std::string& host) { return host[0] == '/' ? host : "./" + host; }

std::vector<std::string> unzipArguments(const std::string& host) {
  return {"unzip", "-o", "-C", "-j", "-qq", argumentPath(host), DizName, SdiName, AnsName};
}
// unar: no folder of its own around the members, no archive inside unpacked
std::vector<std::string> unarArguments(const std::string& host) {
  return {"unar", "-q", "-f", "-D", "-nr", "-k", "skip", "-o", ".", argumentPath(host)};
}
std::vector<std::string> arjArguments(const std::string& host) {
  // -p: a name matches with its path, so a folder's copy never overwrites it
  return {"arj", "e", "-y", "-p", argumentPath(host)};
}

// libarchive is given a path, not a command line: a listed name need only
// stay in its folder.
bool nameReadable(const char* name) { return *name && !std::strpbrk(name, "/\\:"); }

DescriptionSource nothingRead(DescriptionSource source, ExtractionOutcome why) {
  source.kind = DescriptionSource::None;
  source.arguments.clear();
  source.outcome = why;
  return source;
}

// The name a stored member is written under by an unpacker that drops
// folders: what follows "./".
std::string writtenName(std::string stored) {
  while (stored.size() > 2 && stored[0] == '.' && (stored[1] == '/' || stored[1] == '\\')) stored.erase(0, 2);
  return stored;
}

// The unpacker is asked for the one member the walk chose: unar by its
// index, the others by its stored name, which they match with case and
// with its path (a duplicate of that name before it is written over).
DescriptionSource walkedRun(DescriptionSource source, const DescriptionMembers& members,
                            std::vector<std::string> arguments, const char* unpacker) {
  source.headersRead = source.knownArchive = true;
  source.unpackerName = unpacker;
  bool textFound = !members.diz.empty() || !members.sdi.empty();
  if (!textFound && members.ans.empty())
    return nothingRead(source, members.damaged ? ExtractionOutcome::ArchiveDamaged : ExtractionOutcome::NoDescription);
  if (textFound ? members.encrypted : members.ansEncrypted) return nothingRead(source, ExtractionOutcome::ArchiveEncrypted);
  // the ANSI form only where there is no other
  bool diz = !members.diz.empty(), sdi = !diz && !members.sdi.empty();
  const std::string& chosen = diz ? members.diz : sdi ? members.sdi : members.ans;
  int index = diz ? members.dizIndex : sdi ? members.sdiIndex : members.ansIndex;
  if (std::strcmp(unpacker, "unar") == 0) {
    arguments.insert(arguments.end() - 1, "-i");
    arguments.push_back(std::to_string(index));
  } else {
    arguments.push_back(chosen);
  }
  source.memberFile = writtenName(chosen);
  source.kind = DescriptionSource::Unpacker;
  source.arguments = std::move(arguments);
  return source;
}

// The archive behind a program's stub; nothing more for a plain program.
DescriptionSource behindStub(DescriptionSource source, int fd) {
  SelfExtracting behind = selfExtracting(fd);
  const std::string& host = source.archiveHost;
  if (behind.kind == StubbedArchive::None) return nothingRead(source, ExtractionOutcome::NotAnArchive);
  source.knownArchive = true;
  switch (behind.kind) {
    case StubbedArchive::Zip:
      source.kind = DescriptionSource::Unpacker;
      source.arguments = unzipArguments(host);
      source.unpackerName = "unzip";
      return source;
    case StubbedArchive::Arj:
      return walkedRun(source, arjMembers(fd, behind.start), arjArguments(host), "arj");
    default:  // LHA and RAR
      source.kind = DescriptionSource::InProcess;
      source.start = behind.start;
      return source;
  }
}

const char* walkingUnpacker(ArchiveType format) {
  switch (format) {
    case ArchiveType::Arj: return "arj";
    case ArchiveType::Arc: return "nomarch";
    case ArchiveType::Pak:
    case ArchiveType::Zoo: return "unar";
    default: return "";  // a program's unpacker is known once its stub is read
  }
}
}  // namespace

DescriptionSource descriptionSource(const char* extension, const char* listedName, const std::string& archiveHost) {
  DescriptionSource source;
  ArchiveType format = source.format = archiveTypeOf(extension);
  source.knownArchive = format != ArchiveType::Program && format != ArchiveType::None;
  if (format == ArchiveType::None) return source;
  bool inProcess = format == ArchiveType::InProcess;
  if (!(inProcess ? nameReadable(listedName) : nameSafeToUnpack(listedName)))
    return nothingRead(source, ExtractionOutcome::NameRefused);
  if (archiveHost.empty())
    return nothingRead(source, inProcess ? ExtractionOutcome::NameRefused : ExtractionOutcome::Unopenable);
  source.archiveHost = archiveHost;
  if (inProcess) {
    source.kind = DescriptionSource::InProcess;
  } else if (format == ArchiveType::Zip) {
    source.kind = DescriptionSource::Unpacker;
    source.arguments = unzipArguments(archiveHost);
    source.unpackerName = "unzip";
  } else {
    source.kind = DescriptionSource::HeadersFirst;
    source.unpackerName = walkingUnpacker(format);
  }
  return source;
}

DescriptionSource readHeaders(const DescriptionSource& source) {
  if (source.kind != DescriptionSource::HeadersFirst) return source;
  const std::string& host = source.archiveHost;
  int fd = open(host.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) close(fd);
    DescriptionSource unread = nothingRead(source, ExtractionOutcome::Unopenable);
    unread.unpackerName = "";  // none was chosen
    return unread;
  }
  DescriptionSource read = source;
  switch (source.format) {
    case ArchiveType::Arj: read = walkedRun(source, arjMembers(fd, 0), arjArguments(host), "arj"); break;
    // -U: names matched and written in their stored case
    case ArchiveType::Arc: read = walkedRun(source, arcMembers(fd), {"nomarch", "-U", argumentPath(host)}, "nomarch"); break;
    case ArchiveType::Pak: read = walkedRun(source, arcMembers(fd), unarArguments(host), "unar"); break;
    case ArchiveType::Zoo: read = walkedRun(source, zooMembers(fd), unarArguments(host), "unar"); break;
    case ArchiveType::Program: read = behindStub(source, fd); break;
    default: read = nothingRead(source, ExtractionOutcome::NotAnArchive); break;
  }
  close(fd);
  return read;
}

bool needsDirectory(const DescriptionSource& source) {
  return source.kind == DescriptionSource::Unpacker || source.kind == DescriptionSource::HeadersFirst;
}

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

bool runGaveFiles(const RunResult& run, const char* unpacker) {
  if (run.end != RunEnd::Finished && run.end != RunEnd::NotStarted) return false;
  if (run.end == RunEnd::Finished && memberCutShort(run, unpacker)) return false;
  return !(strictUnpacker(unpacker) && run.end == RunEnd::Finished && run.exitStatus != 0);
}

// Why a run left no description file.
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
}  // namespace

std::string outcomeText(ExtractionOutcome outcome, const char* unpacker) {
  if (outcome == ExtractionOutcome::UnpackerMissing && unpacker && *unpacker) return std::string(unpacker) + " not found";
  return outcomeText(outcome);
}

const char* outcomeText(ExtractionOutcome outcome) {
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
  }
  return "unknown";
}

bool outcomeIsFailure(ExtractionOutcome outcome) {
  return outcome != ExtractionOutcome::Description && outcome != ExtractionOutcome::NoDescription &&
         outcome != ExtractionOutcome::NotAnArchive;
}

namespace {
// Of the description files found, the chosen member's alone, when the walk
// of the headers named it (an ANSI one stays one).
DescriptionFiles onlyChosen(const DescriptionFiles& files, const std::string& memberFile) {
  if (memberFile.empty()) return files;
  DescriptionFiles only;
  for (const auto* list : {&files.diz, &files.sdi})
    if (std::find(list->begin(), list->end(), memberFile) != list->end()) only.diz.push_back(memberFile);
  if (only.diz.empty() && std::find(files.ans.begin(), files.ans.end(), memberFile) != files.ans.end())
    only.ans.push_back(memberFile);
  return only;
}

// Whether the private directory holds nothing but the chosen member's file.
bool onlyChosenCameOut(const std::string& directory, const std::string& memberFile) {
  std::error_code ec;
  for (auto& entry : std::filesystem::directory_iterator(directory, ec))
    if (entry.path().filename() != memberFile) return false;
  return true;
}

// Reads the description file an unpacker left in `directory`, if any: a
// FILE_ID.DIZ, else a DESC.SDI, else a FILE_ID.ANS.
void takeLeftFile(const std::string& directory, const DescriptionFiles& files, FetchedDescription& fetched) {
  std::string diz = regularOf(directory, files.diz), sdi = regularOf(directory, files.sdi);
  std::string ans = regularOf(directory, files.ans);
  if (diz.empty() && sdi.empty() && ans.empty()) return;
  FILE* file = openNoFollow(diz);
  if (!file) file = openNoFollow(sdi);
  if (!file && diz.empty() && sdi.empty()) {
    file = openNoFollow(ans);
    fetched.ansi = file != nullptr;
  }
  fetched.kind = file ? FetchedDescription::Text : FetchedDescription::Unopenable;
  fetched.outcome = file ? ExtractionOutcome::Description : ExtractionOutcome::Unopenable;
  char chunk[1 << 14];
  while (file) {
    std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
    if (got == 0) break;
    fetched.bytes.append(chunk, got);
  }
  if (file) std::fclose(file);
}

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

FetchedDescription runUnpacker(const DescriptionSource& source, const std::string& directory) {
  FetchedDescription fetched;
  fetched.unpacker = source.unpackerName;
  struct stat st;
  if (!directory.empty() && (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
    fetched.outcome = ExtractionOutcome::DirectoryFailed;
    return fetched;
  }
  RunResult run = runLimited(source.arguments, RunLimits{}, directory);
  fetched.unpackerRan = true;
  fetched.stopped = run.end == RunEnd::Stopped;
  fetched.outcome = runOutcome(run, source.unpackerName);
  if (directory.empty()) {
    // The sysop's own files stay; what came out of the archive goes.
    DescriptionFiles files = scanDirectory(directory);
    if (runGaveFiles(run, source.unpackerName)) takeLeftFile(directory, onlyChosen(files, source.memberFile), fetched);
    deleteAll(directory, files);
    return fetched;
  }
  if (runGaveFiles(run, source.unpackerName)) {
    if (source.memberFile.empty() || onlyChosenCameOut(directory, source.memberFile))
      takeLeftFile(directory, onlyChosen(scanDirectory(directory), source.memberFile), fetched);
    else
      fetched.outcome = ExtractionOutcome::Ambiguous;
  }
  // Whatever the unpacker left goes, folders and links included.
  std::error_code ec;
  for (auto& entry : std::filesystem::directory_iterator(directory, ec)) std::filesystem::remove_all(entry.path(), ec);
  return fetched;
}
}  // namespace

FetchedDescription fetchDescription(const DescriptionSource& source, const std::string& directory,
                                    void (*whenSlow)()) {
  DescriptionSource read = readHeaders(source);
  if (read.kind == DescriptionSource::InProcess) return readInProcess(read, whenSlow);
  bool unzipRuns = read.kind == DescriptionSource::Unpacker && std::strcmp(read.unpackerName, "unzip") == 0;
  if (unzipRuns) {
    ZipDescription zip = readZipDescription(read.archiveHost);
    if (zip.decided) return fetchedFromZip(zip);
    // unzip would only skip a locked member: it is never started for one
    if (zip.locked) read = nothingRead(read, ExtractionOutcome::ArchiveEncrypted);
  }
  FetchedDescription fetched;
  if (read.kind == DescriptionSource::Unpacker) return runUnpacker(read, directory);
  fetched.outcome = read.outcome;
  fetched.unpacker = read.unpackerName;
  return fetched;
}

void showFetchedDescription(const FetchedDescription& fetched) {
  if (fetched.kind != FetchedDescription::Nothing) {
    messageAt22("FOUND Description file..attempting to Extract Data!!!");
    if (!loadFetchedDescription(fetched)) messageAt22("Error Opening File_id.diz or Desc.sdi");
  }
  showDescriptionPage();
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
// What an unpacker left is read once and then removed, whatever it is. Only
// the unpackers put files into the working directory, so once cleaned it
// stays clean until the next one runs.
void workingDirectoryCleaned() {
  forgetWorkingDirectory();
  description.workingDirectoryClean = true;
}

void removeDescriptionFiles(const DescriptionFiles& files) {
  deleteAll(files);
  workingDirectoryCleaned();
}

// A description file put into the working directory from outside, into the
// buffer, then the page; read as a file an unpacker left is, but a
// FILE_ID.ANS there is none.
void loadLeftFile() {
  DescriptionFiles files = scanWorkingDirectory();
  DescriptionFiles texts = files;
  texts.ans.clear();
  FetchedDescription fetched;
  takeLeftFile(".", texts, fetched);
  if (fetched.kind != FetchedDescription::Nothing) {
    messageAt22("FOUND Description file..attempting to Extract Data!!!");
    description.lastOutcome = fetched.outcome;
    if (!loadFetchedDescription(fetched)) messageAt22("Error Opening File_id.diz or Desc.sdi");
  }
  showDescriptionPage();
  // Left there, it would be taken for the next file's description.
  removeDescriptionFiles(files);
}

// The source of the file in hand; its listed name must be what its DOS path
// ends with.
DescriptionSource sourceInHand(const char* listedName, const char* archivePath) {
  const char* dot = std::strchr(listedName, '.');
  std::size_t pathLength = std::strlen(archivePath), nameLength = std::strlen(listedName);
  bool named = pathLength >= nameLength && std::strcmp(archivePath + pathLength - nameLength, listedName) == 0;
  // A file no unpacker reads costs no walk through the directories.
  bool readable = named && archiveTypeOf(dot ? dot : "") != ArchiveType::None;
  DescriptionSource source = descriptionSource(dot ? dot : "", listedName, readable ? hostPath(archivePath) : "");
  if (named || source.format == ArchiveType::None) return source;
  return nothingRead(source, ExtractionOutcome::NameRefused);
}

// libarchive's formats: nothing goes through the working directory.
void readInHand(const DescriptionSource& source) {
  FetchedDescription fetched;
  fetched.outcome = source.outcome;
  // a long read leaves "Searching For ..." on the screen meanwhile
  if (source.kind == DescriptionSource::InProcess) fetched = fetchDescription(source, "", refreshScreen);
  description.lastOutcome = fetched.outcome;
  description.lastUnpacker = "";
  if (fetched.stopped || stopRequested()) endProgram(1);
  showFetchedDescription(fetched);
}
}  // namespace

void extractDescription(const char* listedName, const char* archivePath) {
  clearMessageLines(22, 23);
  moveCursor(6, 22);
  clearDescription();
  DescriptionSource source = readHeaders(sourceInHand(listedName, archivePath));
  description.lastOutcome = source.outcome;
  description.lastUnpacker = source.unpackerName;
  if (source.knownArchive) writeText("Searching For FILE_ID.DIZ or DESC.SDI");
  if (source.format == ArchiveType::InProcess || source.kind == DescriptionSource::InProcess) {
    readInHand(source);
    return;
  }
  bool runs = source.kind == DescriptionSource::Unpacker;
  if (runs || source.headersRead) refreshScreen();  // the message shows while the unpacker runs
  if (runs) {
    FetchedDescription fetched = fetchDescription(source, "");
    if (fetched.unpackerRan) workingDirectoryCleaned();
    if (fetched.stopped) endProgram(1);
    description.lastOutcome = fetched.outcome;
    description.lastUnpacker = fetched.unpacker;
    showFetchedDescription(fetched);
    return;
  }
  // Without an unpacker run only a file put there from outside can be found.
  if (description.workingDirectoryClean) {
    showDescriptionPage();
    return;
  }
  loadLeftFile();
}

void deleteDescriptionFiles() { removeDescriptionFiles(scanWorkingDirectory()); }
