// The performance budget, row by row: each figure of the program is a median
// set against the median of a baseline run in the same series (program and
// baseline take turns), and printed as one line per row with its goal.
//
// The program rows run the real binary on a pseudo-terminal of 80x25, keys
// typed ahead; the baselines are the small programs built beside this one.
// Usage: rezevori_budget [--quick] [--program PATH]   (the baselines are found
// beside it; the program is the rezevori beside it unless PATH names another)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <utmp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "areas/area_file.h"
#include "areas/screen_fields.h"
#include "console/console.h"
#include "platform/headless.h"

namespace {
using Clock = std::chrono::steady_clock;

std::string binDir;       // the build directory: rezevori and the baselines
std::string programPath;  // the program measured: binDir/rezevori unless --program says

// Keys as an xterm sends them.
const std::string F2 = "\033OQ";
// The right button pressed and released: leaves the area selection at once,
// where a lone Esc would wait for the rest of a sequence.
const std::string RightClick = "\033[<2;1;1M\033[<2;1;1m";

struct Run {
  double seconds = 0;     // start to exit
  double lastOutput = 0;  // start to the last byte the program wrote before it went quiet
  double maxRssMb = 0;
  int status = -1;
};

struct Launch {
  std::vector<std::string> argv;
  std::string cwd;
  std::string drives;       // REZEVORI_DRIVES
  bool terminal = true;     // on a pseudo-terminal, else output to /dev/null
  std::string keys;         // typed ahead
  std::string keysOnQuiet;  // typed once the program has gone quiet
  bool peakRss = false;     // run under peak_rss for the resident set
};

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::vector<std::string> environmentFor(const Launch& l) {
  std::vector<std::string> env{"TERM=xterm-256color", "LC_ALL=C.UTF-8", "HOME=/tmp"};
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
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

Run launchPlain(const Launch& l) {
  Clock::time_point start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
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

// A board of one area, C:\FILES\, with the configuration in its root, which
// is also the working directory.
struct Board {
  std::string root, files, listing;
  std::string listingBytes;
};

std::string areaRecord(const std::string& name, const std::string& path) {
  std::string r(256, '\0');
  r[2] = static_cast<char>(name.size());
  r.replace(3, name.size(), name);
  r[43] = static_cast<char>(path.size());
  r.replace(44, path.size(), path);
  return r;
}

std::string entryName(const char* prefix, int i, const char* extension) {
  char name[24];
  std::snprintf(name, sizeof name, "%s%07d%s", prefix, i, extension);
  return name;
}

std::string listingOf(int entries, const char* extension) {
  std::string out = " Files of the benchmark board\r\n\r\n";
  for (int i = 0; i < entries; ++i)
    out += entryName("F", i, extension) +
           "  123,456  01-02-94  Description of the file in a few words\r\n"
           "\x02Uploaded By: SYSOP\x02 5 times downloaded\r\n";
  return out;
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

// The listing as it was before the last pass, and no backup.
void restoreListing(const Board& b) {
  std::remove((b.files + "qwfiles.bak").c_str());
  writeBytes(b.listing, b.listingBytes);
}

Launch program(const Board& b, const std::string& keys) {
  Launch l;
  l.argv = {programPath};
  l.cwd = b.root;
  l.drives = "C=" + b.root;
  l.keys = keys;
  return l;
}

// Area 1 typed and Enter start the pass; after it a key ends the pause and
// the right button leaves.
std::string passKeys(const std::string& during) { return "1\r" + during + " " + RightClick; }

struct Series {
  std::vector<Run> program, baseline;
};

// Program and baseline in turns, after one run of each to warm the caches.
template <typename Before>
Series runSeries(int rounds, const Launch& prog, const Launch& base, Before before) {
  Series s;
  before();
  launch(prog);
  before();
  launch(base);
  for (int i = 0; i < rounds; ++i) {
    before();
    s.program.push_back(launch(prog));
    before();
    s.baseline.push_back(launch(base));
  }
  return s;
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

void printHeader() {
  std::printf("%-52s %14s %14s %8s  %s\n", "work", "program", "baseline", "ratio", "goal");
}

void printRow(const char* work, const std::string& programText, const std::string& baselineText, double ratio,
              const std::string& goal, bool met, bool ok) {
  std::printf("%-52s %14s %14s %7.2fx  %s%s%s\n", work, programText.c_str(), baselineText.c_str(), ratio,
              goal.c_str(), met ? "  met" : "  NOT MET", ok ? "" : "  (a run failed)");
  std::fflush(stdout);
}

std::string figure(double value, const char* unit, int decimals = 2) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f %s", decimals, value, unit);
  return text;
}

// Per-entry time of a pass over a listing of `entries`, against stat_once.
void passRow(const char* work, const Board& b, int entries, const std::string& keys, double goal, int rounds) {
  Launch base;
  base.argv = {binDir + "/stat_once", b.listing, b.files};
  base.cwd = b.root;
  base.terminal = false;
  Series s = runSeries(rounds, program(b, keys), base, [&] { restoreListing(b); });
  double p = median(field(s.program, &Run::seconds)) / entries * 1e6;
  double q = median(field(s.baseline, &Run::seconds)) / entries * 1e6;
  char goalText[32];
  std::snprintf(goalText, sizeof goalText, "<= %.2gx", goal);
  printRow(work, figure(p, "us/entry"), figure(q, "us/entry"), p / q, goalText, p / q <= goal,
           allSucceeded(s.program) && allSucceeded(s.baseline));
}

void missingRow(int rounds) {
  Board b = makeBoard(listingOf(100000, ".ZIP"));
  passRow("100,000 missing entries, automatic removal", b, 100000, passKeys("y"), 1.5, rounds);
  dropBoard(b);
}

void caseFoldedFiles(const Board& b, int entries) {
  for (int i = 0; i < entries; ++i) {
    int fd = open((b.files + entryName("f", i, ".txt")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      if (write(fd, "text", 4) != 4) std::perror("write");
      close(fd);
    }
  }
}

void caseFoldedRow(int rounds) {
  Board b = makeBoard(listingOf(10000, ".TXT"));
  caseFoldedFiles(b, 10000);
  passRow("10,000 existing .TXT named in another letter case", b, 10000, passKeys(""), 2.0, rounds);
  dropBoard(b);
}

// Archives F0000000.ZIP ... each holding a FILE_ID.DIZ and one more member.
void makeArchives(const Board& b, int count) {
  std::string work = b.root + "/make";
  std::filesystem::create_directories(work);
  writeBytes(work + "/FILE_ID.DIZ",
             "BENCH 1.0 - a file for the benchmark\r\nwith a description of\r\nthree lines\r\n");
  writeBytes(work + "/README.TXT", std::string(20000, 'r'));
  std::string command = "cd '" + work + "' && zip -q -X first.zip FILE_ID.DIZ README.TXT";
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "rezevori_budget: zip is needed\n");
    std::exit(1);
  }
  std::string bytes = readBytes(work + "/first.zip");
  for (int i = 0; i < count; ++i) writeBytes(b.files + entryName("F", i, ".ZIP"), bytes);
  std::filesystem::remove_all(work);
}

void archiveRow(int rounds) {
  const int count = 200;
  Board b = makeBoard(listingOf(count, ".ZIP"));
  makeArchives(b, count);
  std::string f2s;
  for (int i = 0; i < count; ++i) f2s += F2;
  // On a terminal as well: its unzips run in a session with a terminal, as
  // the program's do.
  Launch base;
  base.argv = {binDir + "/unzip_loop", b.files, std::to_string(count)};
  base.cwd = b.root;
  Series s = runSeries(rounds, program(b, passKeys(f2s)), base, [&] { restoreListing(b); });
  double p = median(field(s.program, &Run::seconds)), q = median(field(s.baseline, &Run::seconds));
  printRow("200 ZIPs with a FILE_ID.DIZ, F2 on each", figure(p, "s", 3), figure(q, "s", 3), p / q, "<= 1.15x",
           p / q <= 1.15, allSucceeded(s.program) && allSucceeded(s.baseline));
  dropBoard(b);
}

// The first screen as the program draws it, for the one-screen baseline.
std::string dumpFirstScreen(const Board& b) {
  std::string saved = std::filesystem::current_path();
  std::filesystem::current_path(b.root);
  resetProgramState();
  headless.mousePresent = true;  // a terminal that reports the mouse, as the bench's
  areas.AreaCount = 1;
  showScreen(1);
  std::string path = b.root + "/first-screen.cells";
  writeBytes(path, std::string(reinterpret_cast<const char*>(console.cells), sizeof console.cells));
  std::filesystem::current_path(saved);
  return path;
}

Launch oneScreen(const Board& b, const std::string& cells) {
  Launch l;
  l.argv = {binDir + "/one_screen", cells};
  l.cwd = b.root;
  return l;
}

void memoryRow(int rounds) {
  const int entries = 100000;
  Board b = makeBoard(listingOf(entries, ".TXT"));
  caseFoldedFiles(b, entries);
  std::string cells = dumpFirstScreen(b);
  Launch base;
  base.argv = {binDir + "/stat_once", b.listing, b.files};
  base.cwd = b.root;
  base.terminal = false;
  Launch prog = program(b, passKeys(""));
  prog.peakRss = true;
  Launch screen1 = oneScreen(b, cells);
  screen1.peakRss = true;
  Series s = runSeries(rounds, prog, base, [&] { restoreListing(b); });
  Series screen = runSeries(rounds, screen1, screen1, [] {});
  double p = median(field(s.program, &Run::seconds)) / entries * 1e6;
  double q = median(field(s.baseline, &Run::seconds)) / entries * 1e6;
  printRow("100,000 existing .TXT named in another letter case", figure(p, "us/entry"), figure(q, "us/entry"),
           p / q, "<= 2x", p / q <= 2.0, allSucceeded(s.program) && allSucceeded(s.baseline));
  double rss = median(field(s.program, &Run::maxRssMb)), base_rss = median(field(screen.program, &Run::maxRssMb));
  printRow("peak RSS, 100,000 case-folded entries", figure(rss, "MB", 1), figure(base_rss, "MB", 1), rss / base_rss,
           "<= 6 MB", rss <= 6.0, allSucceeded(s.program) && allSucceeded(screen.program));
  dropBoard(b);
}

void startUpRow(int rounds) {
  Board b = makeBoard(listingOf(10, ".ZIP"));
  std::string cells = dumpFirstScreen(b);
  Launch prog = program(b, "");
  prog.keysOnQuiet = RightClick;
  Series s = runSeries(rounds, prog, oneScreen(b, cells), [] {});
  double p = median(field(s.program, &Run::lastOutput)) * 1e3;
  double q = median(field(s.baseline, &Run::lastOutput)) * 1e3;
  printRow("start-up to the first waiting screen", figure(p, "ms"), figure(q, "ms"), p / q, "<= 1.3x", p / q <= 1.3,
           allSucceeded(s.program) && allSucceeded(s.baseline));
  dropBoard(b);
}

// Files named exactly as the listing names them.
void listedFiles(const Board& b, int entries, const char* extension) {
  for (int i = 0; i < entries; ++i) {
    int fd = open((b.files + entryName("F", i, extension)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) close(fd);
  }
}

Launch fileList(const Board& b, const char* format) {
  Launch l;
  l.argv = {programPath, "--list", "1", "--format", format};
  l.cwd = b.root;
  l.drives = "C=" + b.root;
  l.terminal = false;
  return l;
}

// The file list of 100,000 entries against reading the listing with cat
// plus one stat per entry; its peak resident set against a list of 10,000.
void listRows(int rounds) {
  const int entries = 100000, fewer = 10000;
  Board b = makeBoard(listingOf(entries, ".ZIP"));
  listedFiles(b, entries, ".ZIP");
  Launch base;
  base.argv = {"/bin/sh", "-c", "cat \"$1\" >/dev/null && \"$2\" \"$1\" \"$3\" >/dev/null", "sh", b.listing,
               binDir + "/stat_once", b.files};
  base.cwd = b.root;
  base.terminal = false;
  for (const char* format : {"text", "html"}) {
    Series s = runSeries(rounds, fileList(b, format), base, [] {});
    double p = median(field(s.program, &Run::seconds)) * 1e3, q = median(field(s.baseline, &Run::seconds)) * 1e3;
    std::string work = std::string("--list of 100,000 entries, ") + format;
    printRow(work.c_str(), figure(p, "ms"), figure(q, "ms"), p / q, "<= 2x", p / q <= 2.0,
             allSucceeded(s.program) && allSucceeded(s.baseline));
  }
  Board small = makeBoard(listingOf(fewer, ".ZIP"));
  listedFiles(small, fewer, ".ZIP");
  Launch large = fileList(b, "json"), few = fileList(small, "json");
  large.peakRss = few.peakRss = true;
  Series s = runSeries(rounds, large, few, [] {});
  double p = median(field(s.program, &Run::maxRssMb)), q = median(field(s.baseline, &Run::maxRssMb));
  printRow("--list peak RSS, 100,000 against 10,000 entries", figure(p, "MB", 1), figure(q, "MB", 1), p / q,
           "<= 1.25x", p / q <= 1.25, allSucceeded(s.program) && allSucceeded(s.baseline));
  dropBoard(small);
  dropBoard(b);
}

std::string directoryOfThisProgram() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = 0;
  return std::filesystem::path(path).parent_path().string();
}
}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  binDir = directoryOfThisProgram();
  programPath = binDir + "/rezevori";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc) {
      programPath = argv[++i];
    } else {
      std::fprintf(stderr, "usage: rezevori_budget [--quick] [--program PATH]\n");
      return 2;
    }
  }
  for (const char* needed : {"stat_once", "unzip_loop", "one_screen", "peak_rss"})
    if (access((binDir + "/" + needed).c_str(), X_OK) != 0) {
      std::fprintf(stderr, "rezevori_budget: %s/%s is missing; build the bench targets\n", binDir.c_str(), needed);
      return 1;
    }
  if (access(programPath.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "rezevori_budget: no program at %s\n", programPath.c_str());
    return 1;
  }
  double load[3] = {};
  getloadavg(load, 3);
  std::printf("# %ld cores, load average %.2f; medians of %s rounds, program and baseline in turns\n",
              sysconf(_SC_NPROCESSORS_ONLN), load[0], quick ? "a few" : "9 to 21");
  printHeader();
  missingRow(quick ? 3 : 9);
  caseFoldedRow(quick ? 3 : 9);
  archiveRow(quick ? 3 : 11);
  memoryRow(quick ? 1 : 3);
  startUpRow(quick ? 5 : 21);
  listRows(quick ? 3 : 9);
  return 0;
}
