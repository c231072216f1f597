#include "description/extract.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "console/console.h"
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

DescriptionFiles scanWorkingDirectory() {
  DescriptionFiles found;
  if (DIR* dir = opendir(".")) {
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

// The spelling that counts as the description file: a regular file, no link.
std::string regularOf(const std::vector<std::string>& spellings) {
  for (const std::string& spelling : spellings)
    if (isRegularNoLink(spelling)) return spelling;
  return {};
}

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

void deleteAll(const DescriptionFiles& files) {
  for (const auto* list : {&files.diz, &files.sdi})
    for (const std::string& spelling : *list) unlink(spelling.c_str());
}

// One read of a 257-byte line buffer from a DOS text file: carriage returns
// dropped, Ctrl-Z ends the file, at most 256 characters, stopping after a
// line end. False when nothing is left.
struct DosTextReader {
  FILE* file = nullptr;
  bool ended = false;  // Ctrl-Z or the end of the file was met
};

bool readDosLine(DosTextReader& reader, char* line, int& length) {
  length = 0;
  while (!reader.ended && length < LineBufferBytes - 1) {
    int ch = std::getc(reader.file);
    if (ch == EOF || ch == 0x1A) {
      reader.ended = true;
      break;
    }
    if (ch == '\r') continue;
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

std::vector<std::string> unpackerArguments() {
  const char* ext = description.archiveExtension;
  bool zip = std::strcmp(ext, ".ZIP") == 0, arj = std::strcmp(ext, ".ARJ") == 0;
  if (!zip && !arj) return {};
  const char* name = description.fileName;
  if (!nameSafeToUnpack(name)) return {};
  std::size_t pathLength = std::strlen(listState.ArchivePath), nameLength = std::strlen(name);
  if (pathLength < nameLength || std::strcmp(listState.ArchivePath + pathLength - nameLength, name) != 0)
    return {};
  std::string archive = hostPath(listState.ArchivePath);
  if (archive.empty()) return {};
  // a relative path must not begin with '-', or it would be read as options
  if (archive[0] != '/') archive = "./" + archive;
  if (zip) return {"unzip", "-o", "-C", "-j", "-qq", archive, DizName, SdiName};
  // arj matches member names with case on this system: the spellings boards use
  return {"arj", "e", "-y", archive, "FILE_ID.DIZ", "DESC.SDI", DizName, SdiName, "File_id.diz", "Desc.sdi"};
}

void loadDescription(FILE* file, DescriptionFormat format) {
  DosTextReader reader{file};
  if (format == LineByLine)
    loadLineByLine(reader);
  else
    loadJoined(reader);
}

void extractDescription() {
  clearMessageLines(22, 23);
  moveCursor(6, 22);
  clearDescription();
  const char* ext = description.archiveExtension;
  if (std::strcmp(ext, ".ARJ") == 0 || std::strcmp(ext, ".ZIP") == 0)
    writeText("Searching For FILE_ID.DIZ or DESC.SDI");
  std::vector<std::string> arguments = unpackerArguments();
  if (!arguments.empty()) {
    refreshScreen();  // the message shows while the unpacker runs
    runProgramWaiting(arguments);
  }

  DescriptionFiles files = scanWorkingDirectory();
  std::string diz = regularOf(files.diz), sdi = regularOf(files.sdi);
  if (diz.empty() && sdi.empty() && !arguments.empty() && arguments[0] == "unzip") {
    // Some archives keep their description in a folder; unzip matches the
    // stored path, so ask again for the names in any folder.
    arguments.back() = "*/" + std::string(SdiName);
    arguments[arguments.size() - 2] = "*/" + std::string(DizName);
    runProgramWaiting(arguments);
    files = scanWorkingDirectory();
    diz = regularOf(files.diz);
    sdi = regularOf(files.sdi);
  }
  if (diz.empty() && sdi.empty()) {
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
    return;
  }
  loadDescription(file, static_cast<DescriptionFormat>(description.descriptionFormat));
  showDescriptionPage();
  std::fclose(file);
  deleteAll(files);
}

void deleteDescriptionFiles() { deleteAll(scanWorkingDirectory()); }
