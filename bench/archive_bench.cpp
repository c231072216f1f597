// The per-file cost of reading a description in-process with libarchive,
// against one bare unzip run on a ZIP that holds the same description.
// Each libarchive benchmark reports ratioToUnzip: its time per file over the
// time of an unzip run, measured in the same process just before.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "description/archive_reader.h"
#include "platform/spawn.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A typical board description and a program beside it.
const char* Diz =
    "THE GAME v1.0 - a fine game for the whole\r\n"
    "family. Ten levels, sound card support,\r\n"
    "high score table. Shareware, register for\r\n"
    "the full version.\r\n"
    "Uploaded to the board in the spring.\r\n";

struct Fixtures {
  std::string root;  // scratch directory; the working directory for unzip
  std::string zip;
  bool made = false;
  ~Fixtures() {
    if (root.empty()) return;
    std::error_code ec;
    fs::current_path("/tmp", ec);
    fs::remove_all(root, ec);
  }
};

void writeBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string programBytes() {
  std::string bytes;
  unsigned state = 5;
  while (bytes.size() < 40000) {
    state = state * 1103515245u + 12345u;
    bytes += static_cast<char>((state >> 16) % 64);  // compressible, not trivially
  }
  return bytes;
}

// Every archive once per process: GAME.<EXT> holding FILE_ID.DIZ and GAME.EXE.
Fixtures& fixtures() {
  static Fixtures f;
  if (f.made) return f;
  f.made = true;
  char tmpl[] = "/tmp/rezevori-archive-bench-XXXXXX";
  f.root = mkdtemp(tmpl);
  fs::create_directories(f.root + "/in");
  fs::create_directories(f.root + "/work");
  writeBytes(f.root + "/in/FILE_ID.DIZ", Diz);
  writeBytes(f.root + "/in/GAME.EXE", programBytes());
  const char* commands[][2] = {
      {"GAME.ZIP", "zip -q"},      {"GAME.TAR", "bsdtar -cf"},
      {"GAME.TGZ", "bsdtar -czf"}, {"GAME.7Z", "bsdtar --format 7zip -cf"},
      {"GAME.CAB", "gcab -c -z"},  {"GAME.LZH", "lha a"},
  };
  for (auto& [name, create] : commands) {
    std::string command = "cd " + f.root + "/in && " + create + " ../" + name + " FILE_ID.DIZ GAME.EXE >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not make %s\n", name);
  }
  f.zip = f.root + "/GAME.ZIP";
  fs::current_path(f.root + "/work");
  return f;
}

// One bare unzip run, as the editor starts it for a ZIP, and its clean-up.
void unzipOnce(const std::string& zip) {
  runProgramWaiting({"unzip", "-o", "-C", "-j", "-qq", zip, "file_id.diz", "desc.sdi"});
  unlink("FILE_ID.DIZ");
}

double unzipMicroseconds(const std::string& zip, int runs) {
  unzipOnce(zip);  // warm the page cache and the program
  auto start = Clock::now();
  for (int i = 0; i < runs; ++i) unzipOnce(zip);
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / runs;
}

void BM_UnzipRun(benchmark::State& state) {
  Fixtures& f = fixtures();
  if (!fs::exists(f.zip)) {
    state.SkipWithError("no GAME.ZIP (zip missing)");
    return;
  }
  for (auto _ : state) unzipOnce(f.zip);
}
BENCHMARK(BM_UnzipRun)->Unit(benchmark::kMicrosecond)->UseRealTime();

void libarchiveRead(benchmark::State& state, const char* name) {
  Fixtures& f = fixtures();
  std::string archive = f.root + "/" + name;
  std::string bytes;
  if (!fs::exists(f.zip) || !fs::exists(archive) || !readArchiveDescription(archive, bytes) || bytes != Diz) {
    state.SkipWithError("archive missing or not read");
    return;
  }
  double unzip = unzipMicroseconds(f.zip, 100);
  auto start = Clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(readArchiveDescription(archive, bytes));
  double perFile =
      std::chrono::duration<double, std::micro>(Clock::now() - start).count() / static_cast<double>(state.iterations());
  state.counters["unzipUs"] = unzip;
  state.counters["perFileUs"] = perFile;
  state.counters["ratioToUnzip"] = perFile / unzip;
}
BENCHMARK_CAPTURE(libarchiveRead, TAR, "GAME.TAR")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(libarchiveRead, TGZ, "GAME.TGZ")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(libarchiveRead, 7Z, "GAME.7Z")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(libarchiveRead, CAB, "GAME.CAB")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(libarchiveRead, LZH, "GAME.LZH")->Unit(benchmark::kMicrosecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
