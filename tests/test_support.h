// Shared helpers for the tests: a fresh program state, a scratch directory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/keycodes.h"

// Resets every subsystem and the headless backend (no mouse).
void freshProgram();
// Runs the program with these arguments (the program name is added); returns
// the exit status.
int runWith(const std::vector<std::string>& args);

// A new empty directory that is the working directory until the returned
// object is destroyed; removed afterwards.
struct ScratchDir {
  ScratchDir();
  ~ScratchDir();
  std::string path;  // absolute, without trailing slash
  std::string previous;
};

void writeFile(const std::string& path, const std::string& bytes);
// One 256-byte record of the area database.
std::string areaRecord(const std::string& name, const std::string& downloadPath, int cdRomFlag = 0);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

// The real binary in a tmux pane of 80x25, for end-to-end tests. The pane
// stays open after the program ends, so what it left can still be read.
struct TmuxSession {
  // command runs through sh in workdir; env holds NAME=value items.
  TmuxSession(const std::string& command, const std::string& workdir,
              const std::vector<std::string>& env = {}, int columns = 80, int rows = 25);
  ~TmuxSession();
  // tmux key names, e.g. "F2", "Enter", "Escape", "Up", "BSpace".
  void keys(const std::vector<std::string>& names);
  // Text typed literally.
  void type(const std::string& text);
  // Raw bytes given as hex pairs ("1b 5b 4d 20 21 21"), e.g. mouse reports.
  void bytes(const std::string& hexPairs);
  void resize(int columns, int rows);
  std::string screen();             // capture-pane -p
  std::string screenWithColours();  // capture-pane -p -e
  // Waits until the pane shows text; false after timeoutMs.
  bool waitForText(const std::string& text, int timeoutMs = 5000);
  // Waits for the program to end; then exitStatus() holds its status.
  bool waitForExit(int timeoutMs = 5000);
  int exitStatus();
  std::string socket;      // tmux -L name, one server per session
  std::string statusFile;  // where the wrapper writes the exit status
};
// The rezevori binary the tests were built with.
std::string rezevoriBinary();
// A word quoted for sh.
std::string shq(const std::string& s);
// Runs a shell command, returns its standard output.
std::string shellOutput(const std::string& command);
// Whether every process whose number the file holds (one a line) has ended
// within timeoutMs. A zombie has ended; so has a number that now names a
// program other than `command`.
bool processesEnded(const std::string& pidFile, const std::string& command, int timeoutMs = 2000);

// Real boards' material (archives, listings, screens of the period): the
// folder shared/realdata beside the source tree's root, wherever the tree
// was checked out. Never copied into the tree.
std::string realDataDir();
// "" when each of `parts` (folders or files under realDataDir(); none: the
// folder itself) is there; else which is missing and where it was looked
// for, to give to GTEST_SKIP.
std::string missingRealData(const std::vector<std::string>& parts = {});

// zlib's CRC-32, the one of ZIP, RAR and ARJ.
std::uint32_t crc32Of(const std::string& bytes);
// The CRC-16 of LHA, ARC and ZOO (polynomial 0xA001, from 0), for
// fixtures written byte by byte.
unsigned crc16(const std::string& data);

// A pass that is certain to be in the middle when a test stops it: STALL.ARJ
// (made by arj, holding a FILE_ID.DIZ) in `files`, and an `arj` in `bin`
// that creates `started` and then waits a minute. The archive's entry line,
// or "" when arj is not installed.
std::string stallingArchive(const std::string& files, const std::string& bin, const std::string& started);
// Entry lines M<from>.ZIP to M<to - 1>.ZIP, each with a segment line, of
// files that are not there.
std::string missingEntries(int from, int to);
// Waits up to timeoutMs for a file to appear.
bool waitForFile(const std::string& path, int timeoutMs);

// The lines of a program's output, each without its line feed; a last piece
// without one is no line.
std::vector<std::string> linesOf(const std::string& text);
