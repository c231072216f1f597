// The batch pass as the listing grows and as jobs are added: the real binary
// run as cron runs it (no terminal, nothing on standard input, output to
// /dev/null) over boards made here in a temporary directory. Each row sets a
// run against another run of the same program and prints the ratio of their
// medians with its goal:
//   jobs      a sparse listing (one ZIP per 400 entries, the rest .TXT files
//             or missing files): --jobs 8 against --jobs 1
//   archives  an area of ZIPs only: --jobs 8 against --jobs 1
//   memory    peak resident set at ten times the entries, for a batch, a dry
//             run and a dry run with --stat
//   changed   --changed-only after a few archives were rewritten, against a
//             full run, and the unzip runs it started for the unchanged ones
// Usage: rezevori_batch_scale [--scale S] [--rounds N] [--only ROW,...]
//                             [--program PATH]
// --scale multiplies every size (0.1 takes about a minute); the program is
// the rezevori beside this driver unless PATH names another. Status 1 when a
// run of the program failed, 77 when zip or unzip is not on PATH.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/runs.h"

using namespace bench;

namespace {
double scale = 1.0;
int rounds = 3;
std::set<std::string> only;  // the rows to run; all when empty
bool runFailed = false;
constexpr int ToolMissing = 77;

const char* const Description = "  123,456  01-02-94  Description of the file in a few words\r\n";
const char* const Diz = "BENCH 1.0 - a file for the benchmark\r\nwith a description of\r\nthree lines\r\n";

int scaled(int size, int least) { return std::max(least, static_cast<int>(std::lround(size * scale))); }

bool wanted(const char* row) { return only.empty() || only.count(row) != 0; }

std::string smallZip(const Board& b) {
  std::string bytes = zipBytes(b, Diz, 2000);
  if (bytes.empty()) {
    std::fprintf(stderr, "rezevori_batch_scale: zip made no archive\n");
    std::exit(1);
  }
  return bytes;
}

// Entry i of the sparse listing: a ZIP on the disk every 400th, a .TXT on
// the disk every 10th of the others, the rest naming files that are gone.
enum class Kind { Zip, Text, Missing };
Kind sparseKind(int i) { return i % 400 == 0 ? Kind::Zip : i % 10 == 0 ? Kind::Text : Kind::Missing; }

Board sparseBoard(int entries) {
  std::string listing = " Files of the benchmark board\r\n\r\n";
  listing.reserve(static_cast<std::size_t>(entries) * 64 + 64);
  for (int i = 0; i < entries; ++i)
    listing += entryName("F", i, sparseKind(i) == Kind::Text ? ".TXT" : ".ZIP") + Description;
  Board b = makeBoard(listing);
  std::string zip = smallZip(b);
  for (int i = 0; i < entries; ++i) {
    if (sparseKind(i) == Kind::Zip) writeBytes(b.files + entryName("F", i, ".ZIP"), zip);
    if (sparseKind(i) == Kind::Text) writeBytes(b.files + entryName("F", i, ".TXT"), "text");
  }
  return b;
}

Board archiveBoard(int archives) {
  std::string listing = " Files of the benchmark board\r\n\r\n";
  for (int i = 0; i < archives; ++i) listing += entryName("F", i, ".ZIP") + Description;
  Board b = makeBoard(listing);
  std::string zip = smallZip(b);
  for (int i = 0; i < archives; ++i) writeBytes(b.files + entryName("F", i, ".ZIP"), zip);
  return b;
}

Launch batch(const Board& b, std::vector<std::string> options) {
  Launch l;
  l.argv = {programPath, "--batch", "1", "--quiet"};
  l.argv.insert(l.argv.end(), options.begin(), options.end());
  l.cwd = b.root;
  l.drives = "C=" + b.root;
  l.terminal = false;
  return l;
}

// Each run starts from the same listing, with no backup and no history.
void freshStart(const Board& b) {
  restoreListing(b);
  std::error_code ec;
  std::filesystem::remove_all(b.root + "/history", ec);
}

std::string thousands(int n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

void timeRow(const std::string& work, const Series& s, double goal, const char* goalText) {
  double p = median(field(s.program, &Run::seconds)), q = median(field(s.baseline, &Run::seconds));
  bool ok = allSucceeded(s.program) && allSucceeded(s.baseline);
  runFailed |= !ok;
  printRow(work.c_str(), figure(p, "s", 3), figure(q, "s", 3), p / q, goalText, p / q <= goal, ok);
}

void jobsRow(const Board& b, int entries, const std::string& what) {
  Series s = runSeries(rounds, batch(b, {"--jobs", "8"}), batch(b, {"--jobs", "1"}), [&] { freshStart(b); });
  timeRow(thousands(entries) + what + ", --jobs 8 / --jobs 1", s, 1.1, "<= 1.1x");
}

void archivesRow() {
  int archives = scaled(2000, 8);
  Board b = archiveBoard(archives);
  long processors = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
  double goal = 2.0 / static_cast<double>(std::min(8L, processors));
  char goalText[48];
  std::snprintf(goalText, sizeof goalText, "<= %.3gx (2/%ld)", goal, std::min(8L, processors));
  Series s = runSeries(rounds, batch(b, {"--jobs", "8"}), batch(b, {"--jobs", "1"}), [&] { freshStart(b); });
  timeRow(thousands(archives) + " ZIPs only, --jobs 8 / --jobs 1", s, goal, goalText);
  dropBoard(b);
}

// Peak resident sets of the same kind of run over the large board and the
// small one.
void memoryRows(const Board& large, int largeEntries) {
  int smallEntries = std::max(10, largeEntries / 10);
  Board small = sparseBoard(smallEntries);
  struct Mode {
    const char* name;
    std::vector<std::string> options;
  };
  for (const Mode& mode : {Mode{"batch", {}}, Mode{"--dry-run", {"--dry-run"}},
                           Mode{"--dry-run --stat", {"--dry-run", "--stat"}}}) {
    Launch big = batch(large, mode.options), few = batch(small, mode.options);
    big.peakRss = few.peakRss = true;
    Series s = runSeries(std::max(1, rounds / 3), big, few, [&] {
      freshStart(large);
      freshStart(small);
    });
    double p = median(field(s.program, &Run::maxRssMb)), q = median(field(s.baseline, &Run::maxRssMb));
    std::string work = "peak RSS " + std::string(mode.name) + ", " + thousands(largeEntries) + " / " +
                       thousands(smallEntries);
    bool ok = allSucceeded(s.program) && allSucceeded(s.baseline);
    runFailed |= !ok;
    printRow(work.c_str(), figure(p, "MB", 1), figure(q, "MB", 1), p / q, "<= 1.5x", p / q <= 1.5, ok);
  }
  dropBoard(small);
}

void sparseRows() {
  int entries = scaled(1000000, 1000);
  Board b = sparseBoard(entries);
  if (wanted("jobs")) jobsRow(b, entries, " entries, a ZIP per 400");
  if (wanted("memory")) memoryRows(b, entries);
  dropBoard(b);
}

// Where PATH finds `tool`; empty when it does not.
std::string onPath(const char* tool) {
  std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  for (std::string dir; std::getline(path, dir, ':');)
    if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return dir + "/" + tool;
  return {};
}

// A directory with an unzip that notes the archive it is given and runs
// the real one.
std::string countingUnzip(const Board& b, const std::string& log) {
  std::string real = onPath("unzip");
  std::string dir = b.root + "/counting";
  std::filesystem::create_directories(dir);
  // the board's temporary paths hold no quote, so single quotes keep them whole
  writeBytes(dir + "/unzip", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + log + "'\nexec '" + real + "' \"$@\"\n");
  std::filesystem::permissions(dir + "/unzip", std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
  return dir;
}

// The archive names in the log that are not among `changed`.
int runsOutside(const std::string& log, const std::set<std::string>& changed, int& total) {
  std::ifstream in(log);
  int outside = 0;
  total = 0;
  for (std::string line; std::getline(in, line);) {
    ++total;
    std::stringstream words(line);
    std::string word, archive;
    while (words >> word)
      if (word.size() > 4 && word.compare(word.size() - 4, 4, ".ZIP") == 0) archive = word;
    if (!changed.count(std::filesystem::path(archive).filename().string())) ++outside;
  }
  return outside;
}

void countRow(const Board& b, int archives, const std::set<std::string>& changed) {
  std::string log = b.root + "/unzip-runs.log";
  Launch counted = batch(b, {"--changed-only"});
  counted.pathFirst = countingUnzip(b, log);
  counted.output = b.root + "/summary.txt";
  freshStart(b);
  std::remove(log.c_str());
  Run run = launch(counted);
  int total = 0, outside = runsOutside(log, changed, total);
  runFailed |= run.status != 0;
  std::string work = "unzip runs for the " + thousands(archives - static_cast<int>(changed.size())) + " unchanged";
  printRow(work.c_str(), std::to_string(outside) + " runs", std::to_string(total) + " in all", "", "0",
           outside == 0, run.status == 0);
  // what the run said it did, so a run that did nothing is seen for one
  std::ifstream summary(counted.output);
  for (std::string line; std::getline(summary, line);)
    if (line.rfind("area ", 0) == 0) std::printf("#   %s\n", line.c_str());
}

void changedRows() {
  int archives = scaled(5000, 20), rewritten = std::max(1, scaled(50, 1));
  Board b = archiveBoard(archives);
  runFailed |= launch(batch(b, {})).status != 0;
  b.listingBytes = readBytes(b.listing);  // every entry as the full run wrote it
  std::string other = zipBytes(b, "BENCH 1.1 - the file once more\r\nrewritten since\r\n", 3000);
  std::set<std::string> changed;
  for (int i = 0; i < rewritten; ++i) {
    std::string name = entryName("F", i * (archives / rewritten), ".ZIP");
    writeBytes(b.files + name, other);
    changed.insert(name);
  }
  Series s = runSeries(rounds, batch(b, {"--changed-only"}), batch(b, {}), [&] { freshStart(b); });
  std::string work = "--changed-only / full, " + thousands(rewritten) + " of " + thousands(archives) + " ZIPs";
  timeRow(work, s, 0.05, "<= 0.05x");
  countRow(b, archives, changed);
  dropBoard(b);
}

bool readOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--scale") == 0 && hasValue) {
      scale = std::atof(argv[++i]);
      if (!(scale > 0)) return false;
    } else if (std::strcmp(argv[i], "--rounds") == 0 && hasValue) {
      rounds = std::atoi(argv[++i]);
      if (rounds < 1) return false;
    } else if (std::strcmp(argv[i], "--only") == 0 && hasValue) {
      std::stringstream rows(argv[++i]);
      for (std::string row; std::getline(rows, row, ',');) only.insert(row);
    } else if (std::strcmp(argv[i], "--program") == 0 && hasValue) {
      programPath = argv[++i];
    } else {
      return false;
    }
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  binDir = directoryOfThisProgram();
  programPath = binDir + "/rezevori";
  if (!readOptions(argc, argv)) {
    std::fprintf(stderr,
                 "usage: rezevori_batch_scale [--scale S] [--rounds N] [--only jobs,archives,memory,changed] "
                 "[--program PATH]\n");
    return 2;
  }
  std::vector<const char*> helpers;
  if (wanted("memory")) helpers.push_back("peak_rss");
  if (!programsPresent("rezevori_batch_scale", helpers)) return 1;
  for (const char* tool : {"zip", "unzip"})
    if (onPath(tool).empty()) {
      std::fprintf(stderr, "rezevori_batch_scale: %s is needed on PATH\n", tool);
      return ToolMissing;
    }
  double load[3] = {};
  getloadavg(load, 3);
  std::printf("# %s: %ld processors, load average %.2f; scale %g, medians of %d rounds, runs in turns\n",
              programPath.c_str(), sysconf(_SC_NPROCESSORS_ONLN), load[0], scale, rounds);
  printHeader("measured", "against");
  if (wanted("jobs") || wanted("memory")) sparseRows();
  if (wanted("archives")) archivesRow();
  if (wanted("changed")) changedRows();
  return runFailed ? 1 : 0;
}
