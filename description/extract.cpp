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
#include "filelist/list_state.h"
#include "platform/ascii.h"
#include "platform/dosfs.h"
#include "platform/spawn.h"

namespace {
constexpr const char* DizName = "file_id.diz";
constexpr const char* SdiName = "desc.sdi";
constexpr const char* Placeholder = "File_id.diz Or Desc.sdi Could Not Be Found";
constexpr int LineBufferBytes = 257;  // one read takes at most 256 characters
constexpr int JoinedWidth = 43;
// Refused in a listed name: wild cards (brackets are wild cards to unzip),
// separators, the drive colon, quotes, and what a command interpreter gives a
// meaning of its own: redirection, pipe, command separators, variable marks.
constexpr const char RefusedInName[] = "*?[]\\/:\"'`<>|&;,=^%";

// Every spelling of both description files in the working directory, from
// one read of it: the exact one first, then the others in byte order.
// Unpackers keep the case stored in the archive.
struct DescriptionFiles {
  std::vector<std::string> diz, sdi;
};

std::string inDirectory(const std::string& dir, const std::string& name) {
  return dir == "." ? name : dir + "/" + name;
}

DescriptionFiles scanDirectory(const std::string& path) {
  DescriptionFiles found;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* e = readdir(dir)) {
      if (equalNoCase(e->d_name, DizName)) found.diz.emplace_back(e->d_name);
      if (equalNoCase(e->d_name, SdiName)) found.sdi.emplace_back(e->d_name);
    }
    closedir(dir);
  }
  for (auto [list, name] : {std::pair{&found.diz, DizName}, {&found.sdi, SdiName}})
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
std::string regularOf(const std::vector<std::string>& spellings) { return regularOf(".", spellings); }

// The file came out of an archive: a link put in its place after the search
// must not lead the read elsewhere.
FILE* openNoFollow(const std::string& name) {
  if (name.empty()) return nullptr;
  int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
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
  for (const auto* list : {&files.diz, &files.sdi})
    for (const std::string& spelling : *list) unlink(inDirectory(dir, spelling).c_str());
}
void deleteAll(const DescriptionFiles& files) { deleteAll(".", files); }

// One read of a 257-byte line buffer from a DOS text file: carriage returns
// dropped, Ctrl-Z ends the file, at most 256 characters, stopping after a
// line end. False when nothing is left.
//
// The description ends up in the listing, which every caller of the board is
// sent: escape sequences are removed and other control bytes become blanks,
// so the editor shows exactly what can be saved.
enum class EscapeState { None, Escape, Csi, Osc, OscEscape };

struct DosTextReader {
  FILE* file = nullptr;
  bool ended = false;  // Ctrl-Z or the end of the file was met
  EscapeState escape = EscapeState::None;
};

// The byte to store for ch, or -1 when it belongs to an escape sequence.
// LF and NUL are never swallowed: they end the line's text as before.
int filterControl(DosTextReader& reader, int ch) {
  switch (reader.escape) {
    case EscapeState::Escape:
      if (ch == '\n' || ch == 0) break;
      reader.escape = ch == '[' ? EscapeState::Csi : ch == ']' ? EscapeState::Osc : EscapeState::None;
      return -1;
    case EscapeState::Csi:
      if (ch >= 0x20 && ch <= 0x3F) return -1;  // parameters and intermediates
      reader.escape = EscapeState::None;
      if (ch >= 0x40 && ch <= 0x7E) return -1;  // the final byte
      break;
    case EscapeState::Osc:
    case EscapeState::OscEscape:
      if (ch == '\n' || ch == 0) break;
      if (ch == 0x07 || (reader.escape == EscapeState::OscEscape && ch == '\\')) {
        reader.escape = EscapeState::None;
        return -1;
      }
      reader.escape = ch == 0x1B ? EscapeState::OscEscape : EscapeState::Osc;
      return -1;
    case EscapeState::None:
      break;
  }
  reader.escape = EscapeState::None;
  if (ch == 0x1B) {
    reader.escape = EscapeState::Escape;
    return -1;
  }
  if ((ch < 0x20 && ch != '\n' && ch != 0) || ch == 0x7F) return ' ';
  return ch;
}

bool readDosLine(DosTextReader& reader, char* line, int& length) {
  length = 0;
  while (!reader.ended && length < LineBufferBytes - 1) {
    int ch = std::getc(reader.file);
    if (ch == EOF || ch == 0x1A) {
      reader.ended = true;
      break;
    }
    if (ch == '\r') continue;
    ch = filterControl(reader, ch);
    if (ch < 0) continue;
    line[length++] = static_cast<char>(ch);
    if (ch == '\n') break;
  }
  line[length] = 0;
  return length > 0;
}

void loadLineByLine(DosTextReader& reader) {
  char line[LineBufferBytes];
  int length;
  int n = 0;
  while (readDosLine(reader, line, length)) {
    if (n >= EditorLines) continue;  // the rest is read to its end and ignored
    if (length > 0 && line[length - 1] == '\n') line[length - 1] = 0;
    // the text ends at the line end or at a NUL byte; after 44 it is cut
    char* target = description.DescriptionBuffer[n];
    for (int k = 0; k < DescriptionLineChars && line[k]; ++k) target[k] = line[k];
    ++n;
  }
}

void loadJoined(DosTextReader& reader) {
  char line[LineBufferBytes];
  int length;
  int n = 0, i = 0;
  while (readDosLine(reader, line, length)) {
    if (n >= EditorLines) continue;
    if (length > 0 && line[length - 1] == '\n') line[length - 1] = 0;
    for (const char* p = line; *p && n < EditorLines; ++p) {
      if (i >= JoinedWidth) {
        ++n;
        i = 0;
        if (n >= EditorLines) break;
      }
      description.DescriptionBuffer[n][i++] = *p;
    }
    if (n >= EditorLines) continue;
    // the line end becomes one blank; it may take the 44th cell
    description.DescriptionBuffer[n][i++] = ' ';
    if (i >= JoinedWidth) {
      ++n;
      i = 0;
    }
  }
}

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

namespace {
enum class Format { None, Zip, Arj, Arc, Pak, Zoo, Program, InProcess };

// ZIP and ARJ in capitals only, as ever; the others in any letter case.
Format formatOf(const char* extension) {
  if (std::strcmp(extension, ".ZIP") == 0) return Format::Zip;
  if (std::strcmp(extension, ".ARJ") == 0) return Format::Arj;
  if (readsInProcess(extension)) return Format::InProcess;
  if (equalNoCase(extension, ".ARC")) return Format::Arc;
  if (equalNoCase(extension, ".PAK")) return Format::Pak;
  if (equalNoCase(extension, ".ZOO")) return Format::Zoo;
  if (equalNoCase(extension, ".EXE") || equalNoCase(extension, ".COM")) return Format::Program;
  return Format::None;
}

// How one file's description is read, decided from its name and, for the
// formats walked first, its headers.
struct PlannedRead {
  std::vector<std::string> arguments;  // the unpacker's; empty when none runs
  bool inProcess = false;              // libarchive reads it from `start`
  std::string archive;                 // the host path, for an in-process read
  std::int64_t start = 0;
  bool announced = false;  // the screen says it searches
  bool looked = false;     // its headers were read
  ExtractionOutcome outcome = ExtractionOutcome::NotAnArchive;  // when nothing is read
  const char* unpacker = "";
};

// a relative path must not begin with '-', or it would be read as options
std::string argumentPath(const std::string& host) { return host[0] == '/' ? host : "./" + host; }

std::vector<std::string> unzipArguments(const std::string& host) {
  return {"unzip", "-o", "-C", "-j", "-qq", argumentPath(host), DizName, SdiName};
}
// unar: no folder of its own around the members, no archive inside unpacked
std::vector<std::string> unarArguments(const std::string& host) {
  return {"unar", "-q", "-f", "-D", "-nr", "-k", "skip", "-o", ".", argumentPath(host)};
}

// The unpacker is asked for the top-level members by their stored names,
// which it matches with case and with their path.
PlannedRead walkedRun(const DescriptionMembers& members, std::vector<std::string> arguments, const char* unpacker) {
  PlannedRead plan;
  plan.announced = plan.looked = true;
  plan.unpacker = unpacker;
  if (members.diz.empty() && members.sdi.empty())
    plan.outcome = members.damaged ? ExtractionOutcome::ArchiveDamaged : ExtractionOutcome::NoDescription;
  else if (members.encrypted)
    plan.outcome = ExtractionOutcome::ArchiveEncrypted;
  if (plan.outcome != ExtractionOutcome::NotAnArchive) return plan;
  for (const std::string* name : {&members.diz, &members.sdi})
    if (!name->empty()) arguments.push_back(*name);
  plan.arguments = std::move(arguments);
  return plan;
}

std::vector<std::string> arjArguments(const std::string& host) {
  // -p: a name matches with its path, so a folder's copy never overwrites it
  return {"arj", "e", "-y", "-p", argumentPath(host)};
}

// The archive behind a program's stub; nothing more for a plain program.
PlannedRead programPlan(int fd, const std::string& host) {
  SelfExtracting behind = selfExtracting(fd);
  PlannedRead plan;
  switch (behind.kind) {
    case StubbedArchive::None:
      return plan;
    case StubbedArchive::Zip:
      plan.arguments = unzipArguments(host);
      plan.unpacker = "unzip";
      break;
    case StubbedArchive::Arj:
      plan = walkedRun(arjMembers(fd, behind.start), arjArguments(host), "arj");
      break;
    case StubbedArchive::Lha:
    case StubbedArchive::Rar:
      plan.inProcess = true;
      plan.archive = host;
      plan.start = behind.start;
      break;
  }
  plan.announced = true;
  return plan;
}

PlannedRead planFor(Format format, const std::string& host) {
  PlannedRead plan;
  plan.announced = format != Format::Program && format != Format::None;
  if (format == Format::None) return plan;
  if (host.empty()) {
    plan.outcome = ExtractionOutcome::Unopenable;
    return plan;
  }
  if (format == Format::Zip) {
    plan.arguments = unzipArguments(host);
    plan.unpacker = "unzip";
    return plan;
  }
  if (format == Format::InProcess) {
    plan.inProcess = true;
    plan.archive = host;
    return plan;
  }
  int fd = open(host.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) close(fd);
    plan.outcome = ExtractionOutcome::Unopenable;
    return plan;
  }
  if (format == Format::Arj) plan = walkedRun(arjMembers(fd, 0), arjArguments(host), "arj");
  // -U: names matched and written in their stored case
  if (format == Format::Arc) plan = walkedRun(arcMembers(fd), {"nomarch", "-U", argumentPath(host)}, "nomarch");
  if (format == Format::Pak) plan = walkedRun(arcMembers(fd), unarArguments(host), "unar");
  if (format == Format::Zoo) plan = walkedRun(zooMembers(fd), unarArguments(host), "unar");
  if (format == Format::Program) plan = programPlan(fd, host);
  close(fd);
  return plan;
}

// The unpackers the program starts, by name, for a list handed in from outside.
const char* unpackerNamed(const std::string& program) {
  for (const char* known : {"unzip", "arj", "nomarch", "unar"})
    if (program == known) return known;
  return "";
}

// Unpackers that write what they could of a damaged member, with a failing
// status; what they leave then is no description.
bool strictUnpacker(const char* unpacker) {
  return std::strcmp(unpacker, "nomarch") == 0 || std::strcmp(unpacker, "unar") == 0;
}

bool runGaveFiles(const RunResult& run, const char* unpacker) {
  if (run.end != RunEnd::Finished && run.end != RunEnd::NotStarted) return false;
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

bool isPlannedRead(const std::vector<std::string>& arguments) {
  return arguments.size() == 3 && arguments[0].empty();
}

FetchedDescription fetchPlanned(const PlannedRead& plan, const std::string& directory);
}  // namespace

std::vector<std::string> unpackerArgumentsFor(const char* extension, const char* listedName,
                                              const std::string& archiveHost) {
  Format format = formatOf(extension);
  if (format == Format::InProcess) return inProcessArguments(listedName, archiveHost);
  if (format == Format::None || !nameSafeToUnpack(listedName) || archiveHost.empty()) return {};
  if (format == Format::Zip) return unzipArguments(archiveHost);
  // the headers are read, and the unpacker chosen, where the run happens
  return {"", archiveHost, extension};
}

namespace {
PlannedRead planForFileInHand() {
  Format format = formatOf(description.archiveExtension);
  PlannedRead plan;
  plan.announced = format != Format::Program && format != Format::None;
  if (format == Format::InProcess) {
    plan.inProcess = true;  // extractInProcess looks at the name itself
    return plan;
  }
  const char* name = description.fileName;
  std::size_t pathLength = std::strlen(listState.entry.ArchivePath), nameLength = std::strlen(name);
  if (format == Format::None) return plan;
  if (!nameSafeToUnpack(name) || pathLength < nameLength ||
      std::strcmp(listState.entry.ArchivePath + pathLength - nameLength, name) != 0) {
    plan.outcome = ExtractionOutcome::NameRefused;
    return plan;
  }
  return planFor(format, hostPath(listState.entry.ArchivePath));
}
}  // namespace

std::vector<std::string> unpackerArguments() { return planForFileInHand().arguments; }

const char* unpackerOf(const std::vector<std::string>& arguments) {
  if (arguments.empty() || isInProcessRead(arguments)) return "";
  if (!isPlannedRead(arguments)) return unpackerNamed(arguments[0]);
  switch (formatOf(arguments[2].c_str())) {
    case Format::Arj: return "arj";
    case Format::Arc: return "nomarch";
    case Format::Pak:
    case Format::Zoo: return "unar";
    default: return "";
  }
}

bool needsDirectory(const std::vector<std::string>& arguments) {
  return !arguments.empty() && !isInProcessRead(arguments);
}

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
    case ExtractionOutcome::ArchiveEncrypted: return "archive encrypted";
    case ExtractionOutcome::DirectoryFailed: return "private directory could not be made";
    case ExtractionOutcome::Unopenable: return "could not be opened";
    case ExtractionOutcome::Stopped: return "stopped";
  }
  return "unknown";
}

bool outcomeIsFailure(ExtractionOutcome outcome) {
  return outcome != ExtractionOutcome::Description && outcome != ExtractionOutcome::NoDescription &&
         outcome != ExtractionOutcome::NotAnArchive;
}

FetchedDescription fetchDescription(const std::vector<std::string>& arguments, const std::string& directory) {
  if (isInProcessRead(arguments)) return fetchInProcess(arguments);
  if (isPlannedRead(arguments)) return fetchPlanned(planFor(formatOf(arguments[2].c_str()), arguments[1]), directory);
  PlannedRead plan;
  plan.arguments = arguments;
  plan.unpacker = arguments.empty() ? "" : unpackerNamed(arguments[0]);
  return fetchPlanned(plan, directory);
}

namespace {
// Reads the description file an unpacker left in `directory`, if any.
void takeLeftFile(const std::string& directory, FetchedDescription& fetched) {
  DescriptionFiles files = scanDirectory(directory);
  std::string diz = regularOf(directory, files.diz), sdi = regularOf(directory, files.sdi);
  if (diz.empty() && sdi.empty()) return;
  FILE* file = openNoFollow(diz);
  if (!file) file = openNoFollow(sdi);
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

FetchedDescription fetchPlanned(const PlannedRead& plan, const std::string& directory) {
  if (plan.inProcess) return fetchInProcessAt(plan.archive, plan.start);
  FetchedDescription fetched;
  fetched.unpacker = plan.unpacker;
  fetched.outcome = plan.outcome;
  if (plan.arguments.empty()) return fetched;
  struct stat st;
  if (!directory.empty() && (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
    fetched.outcome = ExtractionOutcome::DirectoryFailed;
    return fetched;
  }
  RunResult run = runLimited(plan.arguments, RunLimits{}, directory);
  fetched.stopped = run.end == RunEnd::Stopped;
  fetched.outcome = runOutcome(run, plan.unpacker);
  if (runGaveFiles(run, plan.unpacker)) takeLeftFile(directory, fetched);
  // Whatever the unpacker left goes, folders and links included.
  std::error_code ec;
  for (auto& entry : std::filesystem::directory_iterator(directory, ec)) std::filesystem::remove_all(entry.path(), ec);
  return fetched;
}
}  // namespace

void showFetchedDescription(const FetchedDescription& fetched) {
  if (fetched.kind != FetchedDescription::Nothing) {
    messageAt22("FOUND Description file..attempting to Extract Data!!!");
    if (!loadFetchedDescription(fetched)) messageAt22("Error Opening File_id.diz or Desc.sdi");
  }
  showDescriptionPage();
}

bool loadFetchedDescription(const FetchedDescription& fetched) {
  clearDescription();
  if (fetched.kind == FetchedDescription::Nothing) return true;
  if (fetched.kind == FetchedDescription::Text && fetched.bytes.empty()) return true;  // an empty file
  FILE* file = fetched.kind == FetchedDescription::Text
                   ? fmemopen(const_cast<char*>(fetched.bytes.data()), fetched.bytes.size(), "rb")
                   : nullptr;
  if (!file) {
    std::strncpy(description.DescriptionBuffer[0], Placeholder, DescriptionLineChars);
    return false;
  }
  loadDescription(file, static_cast<DescriptionFormat>(description.descriptionFormat));
  std::fclose(file);
  return true;
}

void loadDescription(FILE* file, DescriptionFormat format) {
  DosTextReader reader{file};
  if (format == LineByLine)
    loadLineByLine(reader);
  else
    loadJoined(reader);
}

namespace {
// What an unpacker left is read once and then removed, whatever it is. Only
// the unpackers put files into the working directory, so once cleaned it
// stays clean until the next one runs.
void removeDescriptionFiles(const DescriptionFiles& files) {
  deleteAll(files);
  forgetWorkingDirectory();
  description.workingDirectoryClean = true;
}

// Runs the unpacker; false when what it left cannot count as a description.
bool unpack(const PlannedRead& plan) {
  RunResult run = runLimited(plan.arguments);
  description.lastOutcome = runOutcome(run, plan.unpacker);
  if (runGaveFiles(run, plan.unpacker)) return true;
  removeDescriptionFiles(scanWorkingDirectory());
  if (run.end == RunEnd::Stopped) endProgram(1);
  return false;
}

// The description file in the working directory into the buffer, then the page.
void loadLeftFile() {
  DescriptionFiles files = scanWorkingDirectory();
  std::string diz = regularOf(files.diz), sdi = regularOf(files.sdi);
  if (diz.empty() && sdi.empty()) {
    removeDescriptionFiles(files);
    showDescriptionPage();
    return;
  }
  messageAt22("FOUND Description file..attempting to Extract Data!!!");
  FILE* file = openNoFollow(diz);
  if (!file) file = openNoFollow(sdi);
  if (!file) {
    description.lastOutcome = ExtractionOutcome::Unopenable;
    messageAt22("Error Opening File_id.diz or Desc.sdi");
    std::strncpy(description.DescriptionBuffer[0], Placeholder, DescriptionLineChars);
    showDescriptionPage();
    // Left there, it would be taken for the next file's description.
    removeDescriptionFiles(files);
    return;
  }
  description.lastOutcome = ExtractionOutcome::Description;
  loadDescription(file, static_cast<DescriptionFormat>(description.descriptionFormat));
  showDescriptionPage();
  std::fclose(file);
  removeDescriptionFiles(files);
}
}  // namespace

void extractDescription() {
  clearMessageLines(22, 23);
  moveCursor(6, 22);
  clearDescription();
  PlannedRead plan = planForFileInHand();
  description.lastOutcome = plan.outcome;
  description.lastUnpacker = plan.unpacker;
  if (plan.announced) writeText("Searching For FILE_ID.DIZ or DESC.SDI");
  if (plan.inProcess) {
    extractInProcess(plan.start);  // libarchive: nothing goes through the working directory
    return;
  }
  bool ran = !plan.arguments.empty();
  if (ran || plan.looked) refreshScreen();  // the message shows while the unpacker runs
  if (ran && !unpack(plan)) {
    showDescriptionPage();
    return;
  }
  // Without an unpacker run only a file put there from outside can be found.
  if (!ran && description.workingDirectoryClean) {
    showDescriptionPage();
    return;
  }
  loadLeftFile();
}

void deleteDescriptionFiles() { removeDescriptionFiles(scanWorkingDirectory()); }
