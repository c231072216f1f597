/*
 * Supplies what the tests share: a clean program state and in-process runs, scratch directories
 * and files, the real binary inside a tmux pane, checksums, and fixtures for long or stalled
 * passes. ScratchDir changes the working directory of the whole process, so relative names in a
 * test resolve inside it until it is destroyed. A TmuxSession has its own tmux server and a status
 * file that its shell wrapper writes; waitForExit watches that file and exitStatus reads it. The
 * waits poll and add up just their sleeps, so a timeout can take longer than its number says.
 */
#include "tests/test_support.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <chrono>

#include "app/program.h"
#include "platform/dosfs.h"
#include "platform/headless.h"

// Directory knowledge kept by the file layer must go too, since the next test works in another
// scratch directory.
void freshProgram() {
  resetProgramState();
  headless = HeadlessState{};
  forgetDirectories();
}

int runWith(const std::vector<std::string>& args) {
  std::vector<std::string> all{"rezevori"};
  all.insert(all.end(), args.begin(), args.end());
  // The pointers lead into the strings of `all`, so that vector must be complete before this loop
  // and unchanged until the run returns. The closing null matches what main receives and is not
  // counted in argc.
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  return runProgram(static_cast<int>(all.size()), argv.data());
}

ScratchDir::ScratchDir() {
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array, not a pointer
  // to a literal.
  char tmpl[] = "/tmp/rezevori-test-XXXXXX";
  path = mkdtemp(tmpl);
  previous = std::filesystem::current_path();
  std::filesystem::current_path(path);
}

ScratchDir::~ScratchDir() {
  // Leaves the directory before deleting it, so the process does not stand in one that is gone.
  std::filesystem::current_path(previous);
  std::error_code ec;
  // Restore permissions a test may have taken away, so that everything goes.
  for (auto& e : std::filesystem::recursive_directory_iterator(path, ec))
    std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path, ec);
  forgetDirectories();
}

// Replaces earlier contents and writes the bytes unchanged, line ends included. The stream closes
// on return, so another process can read the file at once. Directories are not created.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Both strings are stored with a length byte in front: "Games" puts 5 at offset 2 and its letters
// at 3 to 7. A name can have 40 bytes before it reaches the path's length at 43, and a path 123
// before it reaches the flag at 167. Everything else stays zero.
std::string areaRecord(const std::string& name, const std::string& downloadPath, int cdRomFlag) {
  std::string r(256, '\0');
  r[2] = static_cast<char>(name.size());
  r.replace(3, name.size(), name);
  r[43] = static_cast<char>(downloadPath.size());
  r.replace(44, downloadPath.size(), downloadPath);
  r[167] = static_cast<char>(cdRomFlag);
  return r;
}

// A missing file reads as "", the same as an empty one; the status and process checks below rely
// on that. Reading to the end, not by size, also suits /proc, whose files report a size of 0.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

#include <chrono>
#include <cstdio>
#include <thread>

namespace {
std::string shellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    // A quote can't be escaped within single quotes, so it ends them, adds an escaped quote and
    // opens them again: it's becomes 'it'\''s'.
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}
// Together with the process id this keeps socket names apart, both within one test program and
// between several running at once.
int sessionCounter = 0;
}  // namespace

std::string rezevoriBinary() { return REZEVORI_BINARY; }

std::string realDataDir() {
  return (std::filesystem::path(REZEVORI_SOURCE_DIR) / ".." / "shared" / "realdata").lexically_normal().string();
}

std::string missingRealData(const std::vector<std::string>& parts) {
  const std::string root = realDataDir();
  const std::string beside = " (shared/realdata beside the source tree " + std::string(REZEVORI_SOURCE_DIR) + ")";
  // The folder is checked first, so its absence is reported as such and not as the first missing
  // part.
  if (!std::filesystem::is_directory(root)) return "no real board material at " + root + beside;
  for (const std::string& part : parts)
    if (!std::filesystem::exists(root + "/" + part)) return "real board material lacks " + root + "/" + part + beside;
  return {};
}

std::string shq(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Standard error is not captured unless the command redirects it, and the exit status is dropped;
// a caller who needs it has the command print it. If no shell can be started the result is "".
std::string shellOutput(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

TmuxSession::TmuxSession(const std::string& command, const std::string& workdir,
                         const std::vector<std::string>& env, int columns, int rows) {
  socket = "rezevori-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++sessionCounter);
  statusFile = "/tmp/" + socket + ".status";
  // Process ids come round again, and an old status file of the same name would make the program
  // seem to have ended already.
  std::remove(statusFile.c_str());
  std::string envPart;
  for (const auto& e : env) envPart += " " + shellQuote(e);
  // The status is written whether or not the cd succeeded, as the semicolon ends the && chain. The
  // final sleep keeps the pane open after the program ends.
  std::string inner = "cd " + shellQuote(workdir) + " && env" + envPart + " sh -c " + shellQuote(command) +
                      "; echo $? > " + shellQuote(statusFile) + "; exec sleep 3600";
  // The empty configuration keeps a user's own tmux settings from changing keys or layout. `inner`
  // is quoted once more because it passes through this outer shell first.
  std::string cmd = "tmux -L " + socket + " -f /dev/null new-session -d -x " + std::to_string(columns) + " -y " +
                    std::to_string(rows) + " -s main " +
                    shellQuote(inner);
  std::system(cmd.c_str());
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

TmuxSession::~TmuxSession() {
  std::system(("tmux -L " + socket + " kill-server 2>/dev/null").c_str());
  std::remove(statusFile.c_str());
}

void TmuxSession::keys(const std::vector<std::string>& names) {
  for (const auto& n : names) {
    std::system(("tmux -L " + socket + " send-keys -t main " + shellQuote(n)).c_str());
    // The pause keeps keys from arriving in one burst, where Escape and the key after it could be
    // taken for a single sequence.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
}

void TmuxSession::type(const std::string& text) {
  // With -l tmux does not look for key names, so the text "Enter" is typed as five letters.
  std::system(("tmux -L " + socket + " send-keys -t main -l " + shellQuote(text)).c_str());
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

void TmuxSession::bytes(const std::string& hexPairs) {
  // The pairs are left unquoted on purpose: the shell must split them so that tmux gets one
  // argument for each byte.
  std::system(("tmux -L " + socket + " send-keys -t main -H " + hexPairs).c_str());
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

void TmuxSession::resize(int columns, int rows) {
  std::system(("tmux -L " + socket + " resize-window -t main -x " + std::to_string(columns) + " -y " +
               std::to_string(rows))
                  .c_str());
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

std::string TmuxSession::screen() {
  return shellOutput("tmux -L " + socket + " capture-pane -p -t main");
}

std::string TmuxSession::screenWithColours() {
  return shellOutput("tmux -L " + socket + " capture-pane -p -e -t main");
}

bool TmuxSession::waitForText(const std::string& text, int timeoutMs) {
  // The default of 5000 ms allows 100 looks, one before each sleep. Text that runs over the edge
  // of a row is not found, as the captured rows are separated by line feeds.
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    if (screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool TmuxSession::waitForExit(int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    // The shell creates the file before echo writes to it, so existence alone could mean a status
    // that is not there yet.
    if (std::filesystem::exists(statusFile) && !readFile(statusFile).empty()) {
      // give tmux time to read the last output of the program
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

int TmuxSession::exitStatus() {
  std::string s = readFile(statusFile);
  return s.empty() ? -1 : std::atoi(s.c_str());
}

namespace {
bool processRunning(const std::string& pid, const std::string& command) {
  std::string stat = readFile("/proc/" + pid + "/stat");
  // The line reads like "123 (arj) S 1": number, name in parentheses, state. A name may itself
  // contain blanks or parentheses, hence the first opening and the last closing one; the state
  // stands two characters after the latter. The kernel cuts names to 15 characters, so a longer
  // `command` would not match.
  std::size_t open = stat.find('('), close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size()) return false;
  char state = stat[close + 2];
  return stat.substr(open + 1, close - open - 1) == command && state != 'Z' && state != 'X';
}
}  // namespace

bool processesEnded(const std::string& pidFile, const std::string& command, int timeoutMs) {
  std::istringstream pids(readFile(pidFile));
  std::vector<std::string> all;
  for (std::string pid; std::getline(pids, pid);)
    if (!pid.empty()) all.push_back(pid);
  // Looks before it checks the time, so a timeout of 0 still gives one look. With no numbers in
  // the file, or no file, it returns true at once.
  for (int waited = 0;; waited += 10) {
    bool running = false;
    for (const std::string& pid : all) running = running || processRunning(pid, command);
    if (!running) return true;
    if (waited >= timeoutMs) return false;
    usleep(10000);
  }
}

// Works from the lowest bit up, eight shifts a byte, and the value stays within 16 bits. The
// single byte 0x01 gives 0xC0C1, and empty data gives 0.
unsigned crc16(const std::string& data) {
  unsigned crc = 0;
  for (unsigned char b : data) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

std::uint32_t crc32Of(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  // Blank lines are kept as empty strings, and a carriage return before the line feed stays on its
  // line.
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

std::string stallingArchive(const std::string& files, const std::string& bin, const std::string& started) {
  if (std::system("command -v arj >/dev/null 2>&1") != 0) return "";
  const std::string stage = files + "/.stage";
  std::filesystem::create_directories(stage);
  std::filesystem::create_directories(bin);
  writeFile(stage + "/FILE_ID.DIZ", "Never read\r\n");
  std::string made = "cd " + shq(stage) + " && arj a -y ../STALL.ARJ FILE_ID.DIZ >/dev/null 2>&1";
  bool ok = std::system(made.c_str()) == 0;
  std::filesystem::remove_all(stage);
  if (!ok) return "";
  // exec turns the script's shell into the sleep, so there is no child left running when that
  // process is killed.
  writeFile(bin + "/arj", "#!/bin/sh\n: > " + shq(started) + "\nexec sleep 60\n");
  std::filesystem::permissions(bin + "/arj", std::filesystem::perms::owner_all);
  return "STALL.ARJ  1 2 3\r\n";
}

// The upper bound is excluded: from 3 to 5 gives M3.ZIP and M4.ZIP, four lines in all. Equal
// bounds give "".
std::string missingEntries(int from, int to) {
  std::string lines;
  for (int i = from; i < to; ++i) {
    lines += 'M';
    lines += std::to_string(i);
    lines += ".ZIP  1 2 3\r\n\x02m\r\n";
  }
  return lines;
}

bool waitForFile(const std::string& path, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    if (fileExists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A last look after the final sleep catches a file that appeared during it.
  return fileExists(path);
}
