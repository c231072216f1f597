#include "bench/runs.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace bench {
std::string binDir;
std::string programPath;

namespace {
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::vector<std::string> environmentFor(const Launch& l) {
  std::vector<std::string> env{"TERM=xterm-256color", "LC_ALL=C.UTF-8", "HOME=/tmp"};
  std::string path = "PATH=" + l.pathFirst;
  if (const char* inherited = std::getenv("PATH")) {
    if (!l.pathFirst.empty()) path += ':';
    path += inherited;
  }
  if (path != "PATH=") env.push_back(path);
  if (!l.drives.empty()) env.push_back("REZEVORI_DRIVES=" + l.drives);
  return env;
}

[[noreturn]] void execChild(const Launch& l) {
  if (chdir(l.cwd.c_str()) != 0) _exit(126);
  std::vector<std::string> env = environmentFor(l);
  std::vector<char*> argv, envp;
  for (const std::string& a : l.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

Run finish(pid_t pid, Clock::time_point start, Run run) {
  int raw = 0;
  waitpid(pid, &raw, 0);
  run.seconds = since(start);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return run;
}

// As cron starts a program: no terminal, nothing on standard input.
Run launchPlain(const Launch& l) {
  Clock::time_point start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    int out = l.output.empty() ? null : open(l.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) _exit(126);
    dup2(null, 0);
    dup2(out, 1);
    execChild(l);
  }
  return finish(pid, start, Run{});
}

// The program on a terminal of 80x25 in raw mode, so that keys typed ahead
// reach it as they were sent. Its output is read as fast as it comes.
Run launchOnTerminal(const Launch& l) {
  struct termios raw {};
  cfmakeraw(&raw);
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, &raw, &size) != 0) {
    std::perror("openpty");
    std::exit(1);
  }
  Clock::time_point start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    close(master);
    if (login_tty(slave) != 0) _exit(126);
    execChild(l);
  }
  close(slave);
  Run run;
  std::string pending = l.keys;
  bool quietKeysSent = l.keysOnQuiet.empty();
  Clock::time_point last = start;
  char buffer[65536];
  for (;;) {
    struct pollfd p {master, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0};
    int ready = poll(&p, 1, quietKeysSent ? 10000 : 150);
    if (ready == 0 && !quietKeysSent) {
      run.lastOutput = std::chrono::duration<double>(last - start).count();
      pending += l.keysOnQuiet;
      quietKeysSent = true;
      continue;
    }
    if (ready < 0) continue;
    if (p.revents & POLLOUT) {
      ssize_t n = write(master, pending.data(), pending.size());
      if (n > 0) pending.erase(0, static_cast<std::size_t>(n));
    }
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;  // the program and everything it started have gone
      last = Clock::now();
    }
  }
  close(master);
  if (run.lastOutput == 0) run.lastOutput = std::chrono::duration<double>(last - start).count();
  return finish(pid, start, run);
}

std::string areaRecord(const std::string& name, const std::string& path) {
  std::string r(256, '\0');
  r[2] = static_cast<char>(name.size());
  r.replace(3, name.size(), name);
  r[43] = static_cast<char>(path.size());
  r.replace(44, path.size(), path);
  return r;
}
}  // namespace

Run launch(const Launch& l) {
  if (!l.peakRss) return l.terminal ? launchOnTerminal(l) : launchPlain(l);
  Launch measured = l;
  std::string report = "/tmp/rezevori-bench-rss-" + std::to_string(getpid());
  measured.argv.insert(measured.argv.begin(), {binDir + "/peak_rss", report});
  measured.peakRss = false;
  Run run = launch(measured);
  if (FILE* f = std::fopen(report.c_str(), "r")) {
    long kb = 0;
    if (std::fscanf(f, "%ld", &kb) == 1) run.maxRssMb = static_cast<double>(kb) / 1024.0;
    std::fclose(f);
  }
  std::remove(report.c_str());
  return run;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string entryName(const char* prefix, int i, const char* extension) {
  char name[24];
  std::snprintf(name, sizeof name, "%s%07d%s", prefix, i, extension);
  return name;
}

Board makeBoard(const std::string& listingBytes) {
  char tmpl[] = "/tmp/rezevori-bench-XXXXXX";
  Board b;
  b.root = mkdtemp(tmpl);
  b.files = b.root + "/FILES/";
  b.listing = b.files + "dozidod.avo";
  b.listingBytes = listingBytes;
  std::filesystem::create_directories(b.root + "/QW/DISPLAY");
  std::filesystem::create_directories(b.files);
  writeBytes(b.root + "/REZEVORI.CFG", "C:\\QW\\QWFAREA.DAT\r\nC:\\QW\\DISPLAY\\\r\nN\r\n");
  writeBytes(b.root + "/QW/QWFAREA.DAT", areaRecord("Benchmark", "C:\\FILES\\"));
  writeBytes(b.listing, listingBytes);
  return b;
}

void dropBoard(const Board& b) {
  std::error_code ec;
  std::filesystem::remove_all(b.root, ec);
}

void restoreListing(const Board& b) {
  std::remove((b.files + "qwfiles.bak").c_str());
  writeBytes(b.listing, b.listingBytes);
}

std::string zipBytes(const Board& b, const std::string& diz, std::size_t readmeBytes) {
  std::string work = b.root + "/make";
  std::filesystem::create_directories(work);
  writeBytes(work + "/FILE_ID.DIZ", diz);
  writeBytes(work + "/README.TXT", std::string(readmeBytes, 'r'));
  std::string command = "cd '" + work + "' && zip -q -X made.zip FILE_ID.DIZ README.TXT";
  std::string bytes = std::system(command.c_str()) == 0 ? readBytes(work + "/made.zip") : "";
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
  return bytes;
}

std::vector<double> field(const std::vector<Run>& runs, double Run::*member) {
  std::vector<double> v;
  for (const Run& r : runs) v.push_back(r.*member);
  return v;
}

bool allSucceeded(const std::vector<Run>& runs) {
  for (const Run& r : runs)
    if (r.status != 0) return false;
  return true;
}

void printHeader(const char* first, const char* second) {
  std::printf("%-52s %14s %14s %8s  %s\n", "work", first, second, "ratio", "goal");
}

void printRow(const char* work, const std::string& programText, const std::string& baselineText,
              const std::string& ratioText, const std::string& goal, bool met, bool ok) {
  std::printf("%-52s %14s %14s %8s  %s%s%s\n", work, programText.c_str(), baselineText.c_str(), ratioText.c_str(),
              goal.c_str(), met ? "  met" : "  NOT MET", ok ? "" : "  (a run failed)");
  std::fflush(stdout);
}

void printRow(const char* work, const std::string& programText, const std::string& baselineText, double ratio,
              const std::string& goal, bool met, bool ok) {
  char ratioText[32];
  std::snprintf(ratioText, sizeof ratioText, "%7.2fx", ratio);
  printRow(work, programText, baselineText, ratioText, goal, met, ok);
}

std::string figure(double value, const char* unit, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f %s", decimals, value, unit);
  return text;
}

std::string directoryOfThisProgram() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = 0;
  return std::filesystem::path(path).parent_path().string();
}

bool programsPresent(const char* driver, const std::vector<const char*>& helpers) {
  for (const char* needed : helpers)
    if (access((binDir + "/" + needed).c_str(), X_OK) != 0) {
      std::fprintf(stderr, "%s: %s/%s is missing; build the bench targets\n", driver, binDir.c_str(), needed);
      return false;
    }
  if (access(programPath.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "%s: no program at %s\n", driver, programPath.c_str());
    return false;
  }
  return true;
}
}  // namespace bench
