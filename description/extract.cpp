#include "description/extract.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "console/console.h"
#include "description/archive_reader.h"
#include "filelist/area_pass.h"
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

std::vector<std::string> unpackerArgumentsFor(const char* extension, const char* listedName,
                                              const std::string& archiveHost) {
  if (readsInProcess(extension)) return inProcessArguments(listedName, archiveHost);
  bool zip = std::strcmp(extension, ".ZIP") == 0, arj = std::strcmp(extension, ".ARJ") == 0;
  if (!zip && !arj) return {};
  if (!nameSafeToUnpack(listedName) || archiveHost.empty()) return {};
  // a relative path must not begin with '-', or it would be read as options
  std::string archive = archiveHost[0] == '/' ? archiveHost : "./" + archiveHost;
  if (zip) return {"unzip", "-o", "-C", "-j", "-qq", archive, DizName, SdiName};
  // arj matches member names with case on this system: the spellings boards use
  return {"arj", "e", "-y", archive, "FILE_ID.DIZ", "DESC.SDI", DizName, SdiName, "File_id.diz", "Desc.sdi"};
}

std::vector<std::string> unpackerArguments() {
  const char* name = description.fileName;
  if (!nameSafeToUnpack(name)) return {};
  std::size_t pathLength = std::strlen(listState.ArchivePath), nameLength = std::strlen(name);
  if (pathLength < nameLength || std::strcmp(listState.ArchivePath + pathLength - nameLength, name) != 0)
    return {};
  const char* ext = description.archiveExtension;
  if (std::strcmp(ext, ".ZIP") != 0 && std::strcmp(ext, ".ARJ") != 0) return {};
  return unpackerArgumentsFor(ext, name, hostPath(listState.ArchivePath));
}

FetchedDescription fetchDescription(const std::vector<std::string>& arguments, const std::string& directory) {
  if (isInProcessRead(arguments)) return fetchInProcess(arguments);
  FetchedDescription fetched;
  RunResult run = runLimited(arguments, RunLimits{}, directory);
  DescriptionFiles files = scanDirectory(directory);
  fetched.stopped = run.end == RunEnd::Stopped;
  if (run.end != RunEnd::Stopped && run.end != RunEnd::OverLimit) {
    std::string diz = regularOf(directory, files.diz), sdi = regularOf(directory, files.sdi);
    if (!diz.empty() || !sdi.empty()) {
      FILE* file = openNoFollow(diz);
      if (!file) file = openNoFollow(sdi);
      fetched.kind = file ? FetchedDescription::Text : FetchedDescription::Unopenable;
      char chunk[1 << 14];
      while (file) {
        std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
        if (got == 0) break;
        fetched.bytes.append(chunk, got);
      }
      if (file) std::fclose(file);
    }
  }
  // Whatever the unpacker left goes, folders and links included.
  std::error_code ec;
  for (auto& entry : std::filesystem::directory_iterator(directory, ec)) std::filesystem::remove_all(entry.path(), ec);
  return fetched;
}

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
bool unpack(const std::vector<std::string>& arguments) {
  refreshScreen();  // the message shows while the unpacker runs
  RunResult run = runLimited(arguments);
  if (run.end != RunEnd::Stopped && run.end != RunEnd::OverLimit) return true;
  removeDescriptionFiles(scanWorkingDirectory());
  if (run.end == RunEnd::Stopped) endProgram(1);
  return false;
}
}  // namespace

void extractDescription() {
  clearMessageLines(22, 23);
  moveCursor(6, 22);
  clearDescription();
  const char* ext = description.archiveExtension;
  if (std::strcmp(ext, ".ARJ") == 0 || std::strcmp(ext, ".ZIP") == 0 || readsInProcess(ext))
    writeText("Searching For FILE_ID.DIZ or DESC.SDI");
  if (readsInProcess(ext)) {
    extractInProcess();  // libarchive: nothing goes through the working directory
    return;
  }
  std::vector<std::string> arguments = unpackerArguments();
  bool ran = !arguments.empty();
  if (ran && !unpack(arguments)) {
    showDescriptionPage();
    return;
  }
  // Without an unpacker run only a file put there from outside can be found.
  if (!ran && description.workingDirectoryClean) {
    showDescriptionPage();
    return;
  }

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
    messageAt22("Error Opening File_id.diz or Desc.sdi");
    std::strncpy(description.DescriptionBuffer[0], Placeholder, DescriptionLineChars);
    showDescriptionPage();
    // Left there, it would be taken for the next file's description.
    removeDescriptionFiles(files);
    return;
  }
  loadDescription(file, static_cast<DescriptionFormat>(description.descriptionFormat));
  showDescriptionPage();
  std::fclose(file);
  removeDescriptionFiles(files);
}

void deleteDescriptionFiles() { removeDescriptionFiles(scanWorkingDirectory()); }
