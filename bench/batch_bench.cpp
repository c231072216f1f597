// The batch pass over 2,000 ZIPs with a FILE_ID.DIZ: --jobs 8 against
// --jobs 1, and --jobs 1 against a bare loop that posix_spawns the same unzip
// and reads and deletes the DIZ. All three run in one series, taking turns;
// the ratios of their medians are the figures.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
#include "batch/batch_pass.h"
#include "platform/dosfs.h"

// Measures the batch pass inside this process, on boards built in a temporary directory.
// makeZipBoard lays out the archives, the area record, the drive setting and the working
// directory; the timing functions then rely on all of these, so it must run first. Each timed pass
// writes the listing afresh and resets the program's global state before opening the area file,
// which lets runs of different settings take turns in one process. The benchmarks collect seconds
// per run, publish medians and their ratios as counters, and remove their board at the end.
extern char** environ;

namespace {
// Shared by the code that makes the archives and the loops that rebuild their names, which must
// also agree on the F%07d.ZIP pattern.
constexpr int Archives = 2000;

// `files` ends in a slash, so a file name is appended to it directly; `listing` holds the
// listing's text, not its path. The benchmark that made the board removes `root`.
struct ZipBoard {
  std::string root, files, listing;
};

// Binary mode keeps CR LF as given, and the stream closes on return, so the bytes are written out
// before a pass opens the file.
void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

ZipBoard makeZipBoard() {
  ZipBoard b;
  char tmpl[] = "/tmp/rezevori-batch-bench-XXXXXX";
  b.root = mkdtemp(tmpl);
  b.files = b.root + "/FILES/";
  std::filesystem::create_directories(b.files);
  std::filesystem::create_directories(b.root + "/work");
  writeBytes(b.root + "/FILE_ID.DIZ", "A GAME v1.0\r\nFor the benchmark.\r\n");
  std::string zip = "cd " + b.root + " && zip -q one.zip FILE_ID.DIZ";
  if (std::system(zip.c_str()) != 0) std::abort();
  for (int i = 0; i < Archives; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "F%07d.ZIP", i);
    std::filesystem::copy_file(b.root + "/one.zip", b.files + name);
    b.listing += std::string(name) + "  1 2 3 old\r\n";
  }
  // Strings in the record are a length byte followed by the text: "Bench" puts 5 at offset 2 and
  // its letters at 3 to 7, and the 9-character path puts 9 at offset 43 and its text at 44 to 52.
  // Each replace swaps equal lengths, so the record keeps its size.
  std::string record(AreaRecordSize, '\0');
  const std::string name = "Bench", path = "C:\\FILES\\";
  record[2] = static_cast<char>(name.size());
  record.replace(3, name.size(), name);
  record[43] = static_cast<char>(path.size());
  record.replace(44, path.size(), path);
  writeBytes(b.root + "/AREAS.DAT", record);
  setenv("REZEVORI_DRIVES", ("C=" + b.root).c_str(), 1);
  // unzip extracts into the working directory, and unzipLoopSeconds opens and deletes FILE_ID.DIZ
  // by its bare name there.
  std::filesystem::current_path(b.root + "/work");
  return b;
}

double batchSeconds(const ZipBoard& b, int jobs) {
  writeBytes(b.files + "dozidod.avo", b.listing);
  // The settings below must follow the resets, and the area file must be open before its areas are
  // counted.
  resetProgramState();
  resetBatchState();
  forgetDirectories();
  if (!openAreaFile((b.root + "/AREAS.DAT").c_str())) std::abort();
  areas.AreaCount = countAreas();
  batchState.settings.jobs = jobs;
  batchState.settings.quiet = true;
  auto start = std::chrono::steady_clock::now();
  // The summary line goes nowhere, not into the benchmark's report.
  std::fflush(stdout);
  // Standard output is flushed on both sides of the switch: before it, so earlier text still
  // reaches the real output; after the pass, so the buffered summary goes to /dev/null before
  // descriptor 1 is restored.
  int saved = dup(1), null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  int status = runBatchAreas({1});
  std::fflush(stdout);
  dup2(saved, 1);
  close(null);
  close(saved);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != 0) std::abort();
  return seconds;
}

double unzipLoopSeconds(const ZipBoard& b) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < Archives; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "F%07d.ZIP", i);
    std::string archive = b.files + name;
    std::vector<std::string> argv{"unzip", "-o", "-C", "-j", "-qq", archive, "file_id.diz", "desc.sdi"};
    // These pointers refer into the strings of `argv`, which must stay unchanged until the spawn;
    // the null pointer ends the list as posix_spawnp requires.
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // A signal can interrupt the wait, so it is repeated until the child has been collected.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::FILE* f = std::fopen("FILE_ID.DIZ", "rb");
    // unzip's exit status is not looked at; a run that extracted nothing shows here, because the
    // previous turn deleted its own copy.
    if (!f) std::abort();
    char buffer[4096];
    while (std::fread(buffer, 1, sizeof buffer, f) > 0) {
    }
    std::fclose(f);
    unlink("FILE_ID.DIZ");
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sorts its own copy, so the caller's series keeps its order. The series must not be empty; an
// even count gives the upper middle value, such as index 2 of 4.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_BatchJobsAgainstUnzipLoop(benchmark::State& state) {
  ZipBoard b = makeZipBoard();
  std::vector<double> eight, one, loop;
  for (auto _ : state) {
    eight.push_back(batchSeconds(b, 8));
    one.push_back(batchSeconds(b, 1));
    loop.push_back(unzipLoopSeconds(b));
    // The benchmark's own time is the sum of the three runs; the comparison is in the counters
    // below.
    state.SetIterationTime(eight.back() + one.back() + loop.back());
  }
  state.counters["jobs8_s"] = median(eight);
  state.counters["jobs1_s"] = median(one);
  state.counters["unzip_loop_s"] = median(loop);
  state.counters["jobs8_over_jobs1"] = median(eight) / median(one);
  state.counters["jobs1_over_unzip_loop"] = median(one) / median(loop);
  // The working directory lies inside the board, so it is left before the tree is removed; the
  // error code keeps a failed removal from throwing.
  std::filesystem::current_path("/tmp");
  std::error_code ec;
  std::filesystem::remove_all(b.root, ec);
}
// 10,000 .TXT files: listed and refreshed, against the same files new to
// the listing and adopted (batch policy, no description to unpack).
double passSeconds(const std::string& root, const std::string& listing, bool addNew) {
  writeBytes(root + "/FILES/dozidod.avo", listing);
  resetProgramState();
  resetBatchState();
  forgetDirectories();
  if (!openAreaFile((root + "/AREAS.DAT").c_str())) std::abort();
  areas.AreaCount = countAreas();
  batchState.settings.quiet = true;
  batchState.settings.addNew = addNew;
  std::fflush(stdout);
  int saved = dup(1), null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  auto start = std::chrono::steady_clock::now();
  int status = runBatchAreas({1});
  // Read before the flush and the restoring of output, so only the pass itself is timed.
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fflush(stdout);
  dup2(saved, 1);
  close(null);
  close(saved);
  if (status != 0) std::abort();
  return seconds;
}

void BM_AdoptNewFilesAgainstListedOnes(benchmark::State& state) {
  ZipBoard b = makeZipBoard();
  // Leaves the area record and directories in place but no ZIPs, so the .TXT files made next are
  // all the pass finds; `listed` takes the place of the board's own listing.
  for (int i = 0; i < Archives; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "F%07d.ZIP", i);
    std::filesystem::remove(b.files + name);
  }
  std::string listed;
  for (int i = 0; i < 10000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "T%07d.TXT", i);
    writeBytes(b.files + name, "a text file");
    listed += std::string(name) + "  1 2 3 old\r\n";
  }
  std::vector<double> adopt, refresh;
  for (auto _ : state) {
    refresh.push_back(passSeconds(b.root, listed, false));
    // The empty listing makes all 10,000 files new, while the run before it had an entry for each
    // of them.
    adopt.push_back(passSeconds(b.root, "", true));
    state.SetIterationTime(refresh.back() + adopt.back());
  }
  state.counters["listed_s"] = median(refresh);
  state.counters["adopted_s"] = median(adopt);
  state.counters["adopted_over_listed"] = median(adopt) / median(refresh);
  std::filesystem::current_path("/tmp");
  std::error_code ec;
  std::filesystem::remove_all(b.root, ec);
}
}  // namespace

// Goal: adopted_over_listed at most 2.
BENCHMARK(BM_AdoptNewFilesAgainstListedOnes)->Iterations(5)->UseManualTime()->Unit(benchmark::kSecond);

// Goals: jobs8_over_jobs1 at most 0.25 with 8 or more cores (0.6 with 2);
// jobs1_over_unzip_loop at most 1.15.
BENCHMARK(BM_BatchJobsAgainstUnzipLoop)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);
