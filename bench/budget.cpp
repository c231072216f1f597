// The performance budget, row by row: each figure of the program is a median
// set against the median of a baseline run in the same series (program and
// baseline take turns), and printed as one line per row with its goal.
//
// The program rows run the real binary on a pseudo-terminal of 80x25, keys
// typed ahead; the baselines are the small programs built beside this one.
// Usage: rezevori_budget [--quick] [--program PATH] [--only ROW,...]
// [--rounds N] (the baselines are found beside it; the program is the
// rezevori beside it unless PATH names another; the rows by the names in
// `rows` below; N rounds for every row instead of its own number)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "app/program.h"
#include "areas/area_file.h"
#include "areas/screen_fields.h"
#include "bench/runs.h"
#include "console/console.h"
#include "platform/headless.h"

using namespace bench;

namespace {
// Keys as an xterm sends them.
const std::string F2 = "\033OQ";
// The right button pressed and released: leaves the area selection at once,
// where a lone Esc would wait for the rest of a sequence.
const std::string RightClick = "\033[<2;1;1M\033[<2;1;1m";

std::string listingOf(int entries, const char* extension) {
  std::string out = " Files of the benchmark board\r\n\r\n";
  for (int i = 0; i < entries; ++i)
    out += entryName("F", i, extension) +
           "  123,456  01-02-94  Description of the file in a few words\r\n"
           "\x02Uploaded By: SYSOP\x02 5 times downloaded\r\n";
  return out;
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

// Per-entry time of a pass over a listing of `entries`, against a baseline
// given the listing and the download directory (stat_once unless named).
void passRow(const char* work, const Board& b, int entries, const std::string& keys, double goal, int rounds,
             const char* baseline = "stat_once") {
  Launch base;
  base.argv = {binDir + "/" + baseline, b.listing, b.files};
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
  passRow("case-folded pass, 10,000 .TXT / one dir read+fstatat", b, 10000, passKeys(""), 1.5, rounds, "fold_once");
  dropBoard(b);
}

// Archives F0000000.ZIP ... each holding a deflated FILE_ID.DIZ and one
// more member.
void makeArchives(const Board& b, int count) {
  std::string diz = "BENCH 1.0 - a file for the benchmark\r\n";
  for (int line = 1; line <= 9; ++line) diz += "  line " + std::to_string(line) + " of the file's own description\r\n";
  std::string bytes = zipBytes(b, diz, 20000);
  if (bytes.empty()) {
    std::fprintf(stderr, "rezevori_budget: zip is needed\n");
    std::exit(1);
  }
  for (int i = 0; i < count; ++i) writeBytes(b.files + entryName("F", i, ".ZIP"), bytes);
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
  printRow("pass over 200 ZIPs, F2 on each / the unzip loop", figure(p, "s", 3), figure(q, "s", 3), p / q, "<= 0.35x",
           p / q <= 0.35, allSucceeded(s.program) && allSucceeded(s.baseline));
  dropBoard(b);
}

// The batch over an area of deflated ZIPs, one job: against one posix_spawn
// of unzip per archive, and against the same work done in one plain loop.
void batchZipRows(int rounds) {
  const int count = 2000;
  Board b = makeBoard(listingOf(count, ".ZIP"));
  makeArchives(b, count);
  Launch batch;
  batch.argv = {programPath, "--batch", "1", "--quiet", "--jobs", "1"};
  batch.cwd = b.root;
  batch.drives = "C=" + b.root;
  batch.terminal = false;
  Launch unzips, loop;
  unzips.argv = {binDir + "/unzip_loop", b.files, std::to_string(count)};
  loop.argv = {binDir + "/zip_loop", b.files, std::to_string(count), b.root + "/zip_loop.out"};
  unzips.cwd = loop.cwd = b.root;
  unzips.terminal = loop.terminal = false;
  struct {
    const char* work;
    const Launch& base;
    double goal;
    const char* goalText;
  } rows[] = {{"batch --jobs 1, 2,000 ZIPs / posix_spawn unzip each", unzips, 0.10, "<= 0.10x"},
              {"batch --jobs 1, 2,000 ZIPs / in-process loop", loop, 4.0, "<= 4x"}};
  for (const auto& row : rows) {
    Series s = runSeries(rounds, batch, row.base, [&] { restoreListing(b); });
    double p = median(field(s.program, &Run::seconds)), q = median(field(s.baseline, &Run::seconds));
    printRow(row.work, figure(p, "s", 3), figure(q, "s", 3), p / q, row.goalText, p / q <= row.goal,
             allSucceeded(s.program) && allSucceeded(s.baseline));
  }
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


// A board of `entries` files, each its own sparse file of a length no other
// has, but for one pair in a hundred of small equal files.
Board duplicatesBoard(int entries) {
  Board b = makeBoard(listingOf(entries, ".ZIP"));
  for (int i = 0; i < entries; ++i) {
    bool pair = i % 100 < 2;
    off_t length = pair ? i / 100 + 1 : (1 << 20) + i;
    int fd = open((b.files + entryName("F", i, ".ZIP")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0 && ftruncate(fd, length) != 0) std::perror("ftruncate");
    if (fd >= 0) close(fd);
  }
  return b;
}

bool allFound(const std::vector<Run>& runs) {
  for (const Run& r : runs)
    if (r.status != 1) return false;
  return true;
}

// The peak resident set of --duplicates --by-content at 1,000,000 entries
// against 100,000: the lengths are sorted aside, so it stays flat.
void duplicatesRow(int rounds) {
  Board large = duplicatesBoard(1000000), small = duplicatesBoard(100000);
  auto duplicates = [](const Board& b) {
    Launch l;
    l.argv = {programPath, "--duplicates", "1", "--by-content"};
    l.cwd = b.root;
    l.drives = "C=" + b.root;
    l.terminal = false;
    l.peakRss = true;
    return l;
  };
  Series s = runSeries(rounds, duplicates(large), duplicates(small), [] {});
  double p = median(field(s.program, &Run::maxRssMb)), q = median(field(s.baseline, &Run::maxRssMb));
  printRow("--duplicates --by-content RSS, 1,000,000 vs 100,000", figure(p, "MB", 1),
           figure(q, "MB", 1), p / q, "<= 2x", p / q <= 2.0, allFound(s.program) && allFound(s.baseline));
  dropBoard(small);
  dropBoard(large);
}

// The rows by the names --only takes, in the order they run.
struct NamedRow {
  const char* name;
  void (*run)(int rounds);
  int quickRounds, fullRounds;
};
const NamedRow rows[] = {{"missing", missingRow, 3, 9},   {"fold", caseFoldedRow, 3, 9},
                         {"archive", archiveRow, 3, 11},  {"batch", batchZipRows, 3, 9},
                         {"memory", memoryRow, 1, 3},     {"startup", startUpRow, 5, 21},
                         {"list", listRows, 3, 9},        {"duplicates", duplicatesRow, 1, 3}};

// The rows a comma-separated list names; false when one is unknown.
bool takeRows(const std::string& list, std::set<std::string>& only) {
  std::stringstream names(list);
  for (std::string name; std::getline(names, name, ',');) {
    bool known = false;
    for (const NamedRow& row : rows) known = known || name == row.name;
    if (!known) return false;
    only.insert(name);
  }
  return !only.empty();
}
}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  std::set<std::string> only;  // all rows when empty
  int rounds = 0;
  binDir = directoryOfThisProgram();
  programPath = binDir + "/rezevori";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc) {
      programPath = argv[++i];
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc && takeRows(argv[i + 1], only)) {
      ++i;
    } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
      rounds = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: rezevori_budget [--quick] [--program PATH] "
                   "[--only missing,fold,archive,batch,memory,startup,list,duplicates] [--rounds N]\n");
      return 2;
    }
  }
  if (!programsPresent("rezevori_budget", {"stat_once", "unzip_loop", "one_screen", "peak_rss", "fold_once", "zip_loop"}))
    return 1;
  double load[3] = {};
  getloadavg(load, 3);
  std::string told = rounds > 0 ? std::to_string(rounds) : quick ? "a few" : "9 to 21";
  std::printf("# %ld cores, load average %.2f; medians of %s rounds, program and baseline in turns\n",
              sysconf(_SC_NPROCESSORS_ONLN), load[0], told.c_str());
  printHeader();
  for (const NamedRow& row : rows)
    if (only.empty() || only.count(row.name) != 0) row.run(rounds > 0 ? rounds : quick ? row.quickRounds : row.fullRounds);
  return 0;
}
