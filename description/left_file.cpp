/*
 * Lists the description files of a directory in one read, picks one by kind and spelling, reads it
 * into a FetchedDescription and unlinks the spellings listed. The lists hold bare names, so
 * reading and removing need the same directory that was searched. In the working directory the
 * read comes before the removal, and the shared flag workingDirectoryClean is set last, which lets
 * fetchDescriptionInHand skip the next search.
 */
#include "description/left_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "description/buffer.h"
#include "description/member_names.h"
#include "platform/ascii.h"
#include "platform/dosfs.h"

namespace {
// "" and "." stand for the working directory.
std::string inDirectory(const std::string& dir, const std::string& name) {
  return dir.empty() || dir == "." ? name : dir + "/" + name;
}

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
  // O_NONBLOCK keeps the open from waiting on a FIFO that took the file's place; fstat then checks
  // the descriptor itself, so the file tested is the file read.
  int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  FILE* file = fdopen(fd, "rb");
  // A failed fdopen leaves the descriptor with us; after success the stream owns it and fclose
  // closes both.
  if (!file) close(fd);
  return file;
}
}  // namespace

DescriptionFiles descriptionFilesIn(const std::string& path) {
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
      // A single exact spelling wins; otherwise plain byte order decides, so the choice does not
      // hang on the order readdir gives.
      return exactA != exactB ? exactA : a < b;
    });
  return found;
}

DescriptionFiles onlyChosen(const DescriptionFiles& files, const std::string& memberFile) {
  if (memberFile.empty()) return files;
  DescriptionFiles only;
  // A chosen DESC.SDI goes into diz as well, the list readLeftFile tries first. The match is
  // case-sensitive, and a name found in no list leaves all three empty, so nothing is read.
  for (const auto* list : {&files.diz, &files.sdi})
    if (std::find(list->begin(), list->end(), memberFile) != list->end()) only.diz.push_back(memberFile);
  if (only.diz.empty() && std::find(files.ans.begin(), files.ans.end(), memberFile) != files.ans.end())
    only.ans.push_back(memberFile);
  return only;
}

void readLeftFile(const std::string& directory, const DescriptionFiles& files, FetchedDescription& fetched) {
  std::string diz = regularOf(directory, files.diz), sdi = regularOf(directory, files.sdi);
  std::string ans = regularOf(directory, files.ans);
  if (diz.empty() && sdi.empty() && ans.empty()) return;
  FILE* file = openNoFollow(diz);
  if (!file) file = openNoFollow(sdi);
  // The ANSI file is tried only when no regular text file was found: one that was found but would
  // not open gives Unopenable instead.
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

void removeDescriptionFiles(const std::string& dir, const DescriptionFiles& files) {
  for (const auto* list : {&files.diz, &files.sdi, &files.ans})
    for (const std::string& spelling : *list) unlink(inDirectory(dir, spelling).c_str());
}

void workingDirectoryCleaned() {
  forgetWorkingDirectory();
  description.workingDirectoryClean = true;
}

FetchedDescription takeFileLeftInWorkingDirectory() {
  DescriptionFiles files = descriptionFilesIn(".");
  DescriptionFiles texts = files;
  // Only the copy loses its ANSI names: such a file is not read here, but is still removed through
  // `files`.
  texts.ans.clear();
  FetchedDescription fetched;
  readLeftFile(".", texts, fetched);
  removeDescriptionFiles(".", files);
  workingDirectoryCleaned();
  return fetched;
}

void deleteDescriptionFiles() {
  removeDescriptionFiles(".", descriptionFilesIn("."));
  workingDirectoryCleaned();
}
