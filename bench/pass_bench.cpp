// Area passes over large listings, against copying the same listing with cp.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/program.h"
#include "areas/area_file.h"
#include "console/console.h"
#include "filelist/area_pass.h"
#include "fullscreen/screen_pass.h"
#include "fullscreen/screen_operator.h"
#include "platform/dosfs.h"
#include "platform/headless.h"

namespace {
// The board's two paths come from makeBoard, which leaves listingBytes empty. Each benchmark fills
// that with the untouched listing, so that the file can be written anew before every pass.
struct BenchBoard {
  std::string root;   // the board's drive C:, also the working directory
  std::string files;  // C:\FILES\ on the host
  std::string listingBytes;
};

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The drive variable and the working directory belong to the whole process, so only one board can
// be in use at a time.
BenchBoard makeBoard() {
  BenchBoard b;
  // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/rezevori-bench-XXXXXX";
  b.root = mkdtemp(tmpl);
  std::filesystem::create_directories(b.root + "/FILES");
  b.files = b.root + "/FILES/";
  setenv("REZEVORI_DRIVES", ("C=" + b.root).c_str(), 1);
  std::filesystem::current_path(b.root);
  return b;
}

void dropBoard(const BenchBoard& b) {
  // Steps out first, so that the process isn't left in a deleted directory. The error_code
  // overload reports a failed removal there instead of throwing.
  std::filesystem::current_path("/tmp");
  std::error_code ec;
  std::filesystem::remove_all(b.root, ec);
}

// Program state as at start-up, with area 1 chosen: C:\FILES\.
void freshRun() {
  resetProgramState();
  // Starts the terminal state afresh, so the updates counter read after a benchmark's loop covers
  // the last pass only.
  headless = HeadlessState{};
  forgetDirectories();
  const char* name = "Benchmark";
  const char* path = "C:\\FILES\\";
  std::memset(areas.AreaRecordBuffer, 0, sizeof areas.AreaRecordBuffer);
  // Both strings are stored as a length byte followed by the text, without a terminator.
  // "Benchmark" puts 9 at offset 2 and its letters at 3 to 11; a name over 40 bytes would run into
  // the path's length at 43.
  areas.AreaRecordBuffer[2] = static_cast<uint8_t>(std::strlen(name));
  std::memcpy(areas.AreaRecordBuffer + 3, name, std::strlen(name));
  areas.AreaRecordBuffer[43] = static_cast<uint8_t>(std::strlen(path));
  std::memcpy(areas.AreaRecordBuffer + 44, path, std::strlen(path));
  std::snprintf(areas.AreaNumberText, sizeof areas.AreaNumberText, "1");
}

std::string entryName(const char* prefix, int i, const char* extension) {
  char name[16];
  // Zero padding keeps names to eight characters before the extension for numbers up to 9,999,999:
  // "F", 12 and ".ZIP" give F0000012.ZIP, 12 characters that fit the buffer with their terminator.
  std::snprintf(name, sizeof name, "%s%07d%s", prefix, i, extension);
  return name;
}

// Each entry takes two lines, 114 bytes with a four-character extension, after a 33-byte heading;
// 100,000 entries make 11,400,033 bytes.
std::string listingOf(int entries, const char* extension) {
  std::string out = " Files of the benchmark board\r\n\r\n";
  for (int i = 0; i < entries; ++i)
    out += entryName("F", i, extension) +
           "  123,456  01-02-94  Description of the file in a few words\r\n"
           "\x02Uploaded By: SYSOP\x02 5 times downloaded\r\n";
  return out;
}

void runPassOnce(benchmark::State& state, const BenchBoard& b) {
  // Writing the listing and resetting the state stay off the clock, so only AreaPass is timed.
  state.PauseTiming();
  writeBytes(b.files + "dozidod.avo", b.listingBytes);
  freshRun();
  state.ResumeTiming();
  AreaPass(chosenArea());
}

// 100,000 entries, every file missing, automatic removal on.
void BM_PassAllMissingAutoRemove(benchmark::State& state) {
  BenchBoard b = makeBoard();
  b.listingBytes = listingOf(100000, ".ZIP");
  // Spelled out instead of calling runPassOnce, because the answers must be set between the reset
  // and the pass.
  for (auto _ : state) {
    state.PauseTiming();
    writeBytes(b.files + "dozidod.avo", b.listingBytes);
    freshRun();
    missingFileAnswers().askAutoRemove = false;
    missingFileAnswers().autoRemove = true;
    state.ResumeTiming();
    AreaPass(chosenArea());
  }
  struct stat st {};
  stat((b.files + "dozidod.avo").c_str(), &st);
  state.counters["entries"] = 100000;
  state.counters["newListingBytes"] = static_cast<double>(st.st_size);
  state.counters["terminalUpdates"] = headless.updates;
  // Counts the listing read, not the one left behind, so the rate compares with that of cp.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.listingBytes.size()));
  dropBoard(b);
}
BENCHMARK(BM_PassAllMissingAutoRemove)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same listing copied by cp, for scale.
void BM_CpSameListing(benchmark::State& state) {
  BenchBoard b = makeBoard();
  b.listingBytes = listingOf(100000, ".ZIP");
  writeBytes(b.files + "dozidod.avo", b.listingBytes);
  std::string command = "cp " + b.files + "dozidod.avo " + b.files + "copy.avo";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.listingBytes.size()));
  dropBoard(b);
}
// cp runs in a child process, whose work the benchmark's own CPU time would miss; wall-clock time
// includes it, along with starting the shell.
BENCHMARK(BM_CpSameListing)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10,000 entries whose files lie, spelled in lower case, in a directory of
// 10,000 files. Plain text files: no unpacker runs, every old entry is kept.
void BM_PassCaseFoldedDirectory(benchmark::State& state) {
  BenchBoard b = makeBoard();
  for (int i = 0; i < 10000; ++i) writeBytes(b.files + entryName("f", i, ".txt"), "text");
  b.listingBytes = listingOf(10000, ".TXT");
  for (auto _ : state) runPassOnce(state, b);
  std::string written;
  {
    std::ifstream in(b.files + "dozidod.avo", std::ios::binary);
    written.assign(std::istreambuf_iterator<char>(in), {});
  }
  state.counters["entries"] = 10000;
  // Compares the listing after the last pass byte for byte with the input: 1 when identical, 0
  // otherwise.
  state.counters["keptUnchanged"] = written == b.listingBytes ? 1 : 0;
  state.counters["terminalUpdates"] = headless.updates;
  dropBoard(b);
}
BENCHMARK(BM_PassCaseFoldedDirectory)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
