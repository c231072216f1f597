// What the bench drivers share: starting the real binary (on an 80x25
// pseudo-terminal, or as cron starts it), timing it and taking its peak
// resident set, boards of one area in a temporary directory, and the rows
// each driver prints.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace bench {
using Clock = std::chrono::steady_clock;

extern std::string binDir;       // the build directory: rezevori and the baselines
extern std::string programPath;  // the program measured: binDir/rezevori unless --program says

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
  bool terminal = true;     // on a pseudo-terminal, else stdin from /dev/null and output to `output`
  std::string output;       // without a terminal: the file standard output goes to; /dev/null when empty
  std::string pathFirst;    // a directory searched before PATH
  std::string keys;         // typed ahead
  std::string keysOnQuiet;  // typed once the program has gone quiet
  bool peakRss = false;     // run under peak_rss for the resident set
};

Run launch(const Launch& l);

double median(std::vector<double> v);
void writeBytes(const std::string& path, const std::string& bytes);
std::string readBytes(const std::string& path);

// A board of one area, C:\FILES\, with the configuration in its root, which
// is also the working directory.
struct Board {
  std::string root, files, listing;
  std::string listingBytes;
};

std::string entryName(const char* prefix, int i, const char* extension);
Board makeBoard(const std::string& listingBytes);
void dropBoard(const Board& b);
// The listing as it was before the last pass, and no backup.
void restoreListing(const Board& b);
// The bytes of a ZIP made with zip, holding FILE_ID.DIZ with `diz` and a
// README.TXT of `readmeBytes`; empty when zip cannot make it.
std::string zipBytes(const Board& b, const std::string& diz, std::size_t readmeBytes);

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

std::vector<double> field(const std::vector<Run>& runs, double Run::*member);
bool allSucceeded(const std::vector<Run>& runs);

void printHeader(const char* first = "program", const char* second = "baseline");
void printRow(const char* work, const std::string& programText, const std::string& baselineText,
              const std::string& ratioText, const std::string& goal, bool met, bool ok);
void printRow(const char* work, const std::string& programText, const std::string& baselineText, double ratio,
              const std::string& goal, bool met, bool ok);
std::string figure(double value, const char* unit, int decimals = 2);

std::string directoryOfThisProgram();
// False, with the reason on stderr, when the program or a helper beside this
// driver is missing.
bool programsPresent(const char* driver, const std::vector<const char*>& helpers);
}  // namespace bench
