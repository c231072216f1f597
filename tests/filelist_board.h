// A small board for the listing tests: drive C: is a scratch directory with
// the download directory C:\FILES\ and the display directory C:\DISPLAY\.
#pragma once
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "app/program.h"
#include "areas/area_file.h"
#include "config/config.h"
#include "console/console.h"
#include "description/buffer.h"
#include "filelist/area_pass.h"
#include "fullscreen/screen_pass.h"
#include "filelist/entry_step.h"
#include "filelist/extra_info.h"
#include "filelist/file_facts.h"
#include "filelist/list_format.h"
#include "filelist/pass_state.h"
#include "filelist/new_files.h"
#include "filelist/pass_operator.h"
#include "tests/step_pass.h"
#include "fullscreen/screen_operator.h"
#include "platform/dosfs.h"
#include "platform/events.h"
#include "platform/headless.h"
#include "tests/test_support.h"

#ifndef REZEVORI_SOURCE_DIR
#define REZEVORI_SOURCE_DIR "."
#endif

inline std::string fixture(const std::string& name) {
  return readFile(std::string(REZEVORI_SOURCE_DIR) + "/tests/fixtures/filelist/" + name);
}

// Puts an area record into AreaRecordBuffer as the area selection would.
inline void setArea(const std::string& name, const std::string& downloadPath, bool cdRom = false,
                    const char* number = "7") {
  std::string record = areaRecord(name, downloadPath, cdRom ? 1 : 0);
  std::memcpy(areas.AreaRecordBuffer, record.data(), sizeof areas.AreaRecordBuffer);
  std::snprintf(areas.AreaNumberText, sizeof areas.AreaNumberText, "%s", number);
  takeAreaName();
  takeDownloadPath();
}

struct Board {
  ScratchDir dir;
  std::string files;    // host path of C:\FILES\, ending in '/'
  std::string display;  // host path of C:\DISPLAY\, ending in '/'
  Board() {
    setenv("REZEVORI_DRIVES", ("C=" + dir.path).c_str(), 1);
    files = dir.path + "/FILES/";
    display = dir.path + "/DISPLAY/";
    std::filesystem::create_directory(files);
    std::filesystem::create_directory(display);
    freshProgram();
    std::snprintf(programConfig.DisplayPath, sizeof programConfig.DisplayPath, "C:\\DISPLAY\\");
    std::snprintf(programConfig.CdRomAnswer, sizeof programConfig.CdRomAnswer, "Y");
    setArea("Games", "C:\\FILES\\");
  }
  ~Board() {
    endStepPass();
    unsetenv("REZEVORI_DRIVES");
  }
  std::string listing() const { return files + "dozidod.avo"; }
  std::string backup() const { return files + "qwfiles.bak"; }
  void file(const std::string& name, const std::string& bytes = "x") const { writeFile(files + name, bytes); }
};

// Descriptors this process holds open, counted without opening one (a test
// may leave no room for it).
inline int openDescriptors() {
  struct rlimit limit {};
  getrlimit(RLIMIT_NOFILE, &limit);
  int n = 0;
  for (rlim_t fd = 0; fd < std::min<rlim_t>(limit.rlim_cur, 1 << 16); ++fd)
    if (fcntl(static_cast<int>(fd), F_GETFD) != -1) ++n;
  return n;
}

// What the last runPass left: the result it showed, and the descriptors it
// left open (a listing or a lock) beyond those it began with.
struct LastPass {
  PassResult result;
  int leftOpen = 0;
};
inline LastPass& lastPass() {
  static LastPass last;
  return last;
}

// One pass as the program runs it: an end inside the pass comes out after
// the pass completed its listing and goes through the shutdown (the area
// file). -1 when the pass returned.
inline int runPass() {
  int status = -1;
  lastPass() = LastPass{};
  int openBefore = openDescriptors();
  try {
    lastPass().result = AreaPass(chosenArea());
    lastPass().leftOpen = openDescriptors() - openBefore;
  } catch (const ProgramEnd& end) {
    lastPass().leftOpen = openDescriptors() - openBefore;
    status = end.status;
    closeAreaFile();
  }
  return status;
}

// The backup and new listing as a pass holds them, for calling the per-entry
// steps directly: the backup holds `bytes`, nothing is read yet. The steps
// ask the full-screen operator unless the test named another.
inline void openListingFiles(const std::string& bytes) {
  closeListingFiles(stepPass());
  if (!stepPass().request.passOperator) stepPass().request.passOperator = &screenOperator();
  stepPass().request.area = chosenArea();
  stepPass().backupFile = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), stepPass().backupFile);
  std::rewind(stepPass().backupFile);
  stepPass().backupOffset = 0;
  stepPass().newListing = std::tmpfile();
}

inline std::string newListingBytes() {
  FILE* f = stepPass().newListing;
  std::fflush(f);
  long end = std::ftell(f);
  std::rewind(f);
  std::string out(static_cast<std::size_t>(end), '\0');
  std::size_t got = std::fread(out.data(), 1, out.size(), f);
  out.resize(got);
  std::fseek(f, end, SEEK_SET);
  return out;
}

inline std::string lineInHand() { return std::string(stepPass().listLine, stepPass().listLineLength); }

inline void setDescription(std::initializer_list<std::pair<int, std::string>> lines) {
  clearDescription();
  for (const auto& [index, text] : lines)
    std::snprintf(description.DescriptionBuffer[index], DescriptionLineBytes, "%s", text.c_str());
}

// Runs `body` in a child process and returns its exit status (128 + signal
// when it died of one). With `unprivileged`, a root parent hands `ownDir` to
// the nobody user and the child drops to it, so that permission bits count.
inline int inChild(const std::function<int()>& body, bool unprivileged = false, const std::string& ownDir = {}) {
  if (unprivileged && geteuid() == 0 && !ownDir.empty())
    for (auto& e : std::filesystem::recursive_directory_iterator(ownDir))
      if (lchown(e.path().c_str(), 65534, 65534) != 0) return 126;
  if (unprivileged && geteuid() == 0 && !ownDir.empty() && chown(ownDir.c_str(), 65534, 65534) != 0) return 126;
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (unprivileged && geteuid() == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
    }
    int status = 125;
    try {
      status = body();
    } catch (...) {
      status = 124;
    }
    std::fflush(nullptr);
    _exit(status);
  }
  int raw = 0;
  waitpid(pid, &raw, 0);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return WEXITSTATUS(raw);
}

// The listing as a pass that keeps every entry unchanged would write it: CR
// dropped, LF as CR LF, nothing after Ctrl-Z, listing-file lines left out, and
// continuation lines kept only below an entry. Physical lines, as real
// listings hold no lines that the 256-character read would cut.
inline std::string carriedOver(const std::string& old) {
  std::string text;
  for (char c : old) {
    if (c == 0x1A) break;
    if (c != '\r') text += c;
  }
  std::string out;
  bool belowEntry = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    std::string token;
    for (char c : line) {
      if (c == ' ' || token.size() == 12) break;
      token += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    unsigned char first = line.empty() ? '\n' : static_cast<unsigned char>(line[0]);
    bool listingFile = token == "DOZIDOD.AVO" || token == "QWFILES.BAK" || token == "QWFILBBS.OLD" ||
                       token == "QWFILES.OLD" || token == "QWFILES.ORG";
    bool keep;
    if (listingFile) {
      keep = belowEntry = false;
    } else if (first == 0x02) {
      keep = belowEntry;
    } else {
      belowEntry = first >= 0x21 && first <= 0x7E;
      keep = true;
    }
    if (!keep) continue;
    out += line;
    if (end != std::string::npos) out += "\r\n";
  }
  return out;
}

// A message row (columns 6..74) without its trailing blanks.
inline std::string messageRow(int row) {
  std::string text = rowText(row, 6, 74);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The number of a process that has ended: what a killed run leaves names one.
inline int deadPid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  waitpid(pid, &status, 0);
  return pid;
}
