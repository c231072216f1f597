#include "config/config.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dosfs.h"

ProgramConfig programConfig;

void resetProgramConfig() { programConfig = ProgramConfig{}; }

namespace {
// One line in text mode: CR dropped, Ctrl-Z ends the file, at most `limit`
// characters with the line feed, which is removed. What is left of a longer
// line is dropped so that the next value comes from the next line.
void readConfigLine(FILE* f, char* out, int limit, bool& ended) {
  int n = 0;
  out[0] = 0;
  if (ended) return;
  for (;;) {
    int ch = std::fgetc(f);
    if (ch == EOF || ch == 0x1A) {
      ended = true;
      break;
    }
    if (ch == '\r') continue;
    if (ch == '\n') break;
    out[n++] = static_cast<char>(ch);
    if (n == limit) {
      for (;;) {  // drop the rest of the line
        ch = std::fgetc(f);
        if (ch == EOF || ch == 0x1A) {
          ended = true;
          break;
        }
        if (ch == '\n') break;
      }
      break;
    }
  }
  out[n] = 0;
}
}  // namespace

bool loadConfiguration(const char* path) {
  FILE* f = dosOpenRead(path);
  if (!f) return false;
  bool ended = false;
  readConfigLine(f, programConfig.AreaFilePath, 257, ended);
  readConfigLine(f, programConfig.DisplayPath, 257, ended);
  readConfigLine(f, programConfig.CdRomAnswer, 3, ended);
  std::fclose(f);
  return true;
}

std::string areaFileOpenFailure(int error) {
  // Without this, the system's reason for an empty name reads "Success".
  if (programConfig.AreaFilePath[0] == 0) return "the configuration's first line (the area database) is empty";
  return openFailureReason(programConfig.AreaFilePath, error);
}

std::string historyDirectoryFor(const char* configPath) {
  if (const char* chosen = std::getenv("REZEVORI_HISTORY"); chosen && chosen[0]) return chosen;
  std::string host = hostPath(configPath);
  if (host.empty()) host = configPath;
  std::size_t slash = host.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : host.substr(0, slash == 0 ? 1 : slash);
  char cwd[4096];
  if (dir[0] != '/' && getcwd(cwd, sizeof cwd)) dir = std::string(cwd) + (dir == "." ? "" : "/" + dir);
  return dir + "/history";
}
