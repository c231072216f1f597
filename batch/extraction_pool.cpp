#include "batch/extraction_pool.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "areas/area_file.h"
#include "filelist/file_facts.h"
#include "filelist/list_format.h"
#include "filelist/list_state.h"
#include "platform/dosfs.h"
#include "platform/run_lock.h"

namespace {
bool regularFile(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

std::vector<std::string> batchUnpackerArguments(const char* name) {
  char archivePath[ArchivePathMax + 1];
  std::snprintf(archivePath, sizeof archivePath, "%s%s", areas.DownloadPath, name);
  const char* dot = std::strchr(name, '.');
  std::string host = hostPath(archivePath);
  if (!dot || host.empty()) return {};
  std::error_code ec;
  return unpackerArgumentsFor(dot, name, std::filesystem::absolute(host, ec).string());
}

namespace {
// What the pass will hand the unpacker for this entry, if the file is there.
std::vector<std::string> argumentsFor(const char* name) {
  char archivePath[ArchivePathMax + 1];
  std::snprintf(archivePath, sizeof archivePath, "%s%s", areas.DownloadPath, name);
  const char* dot = std::strchr(name, '.');
  if (!dot || !regularFile(hostPath(archivePath))) return {};
  return batchUnpackerArguments(name);
}

// The file is there and the entry holds its size and date already.
bool entryUnchanged(const char* name, const char* line, std::size_t length) {
  computeFileFacts(name);
  bool same = listState.entry.lookedUpPlain && entryHoldsFacts(line, length);
  listState.entry.lookedUpPath.clear();
  return same;
}

void work(ExtractionPool& pool, std::size_t worker) {
  std::unique_lock<std::mutex> held(pool.lock);
  for (;;) {
    pool.changed.wait(held, [&] {
      return pool.stopping || (pool.nextToStart < pool.jobs.size() && pool.nextToStart < pool.consumed + pool.window);
    });
    if (pool.stopping) return;
    PrefetchJob& job = pool.jobs[pool.nextToStart++];
    if (job.arguments.empty()) {  // not an archive, or not there: nothing to run
      job.done = true;
      pool.changed.notify_all();
      continue;
    }
    std::vector<std::string> arguments = job.arguments;
    held.unlock();
    FetchedDescription fetched = fetchDescription(arguments, pool.directories[worker]);
    held.lock();
    job.result = std::move(fetched);
    job.done = true;
    pool.changed.notify_all();
  }
}

std::string privateDirectory(const std::string& suffix, std::string& error) {
  std::string dir = ".rezevori-" + std::to_string(getpid()) + "-" + suffix;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (mkdir(dir.c_str(), 0700) == 0) return dir;
  char cwd[4096];
  error = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + ": " + std::strerror(errno);
  return {};
}

// The pid of ".rezevori-<pid>-<k>", else 0.
int runOfDirectory(const char* name) {
  const char* prefix = ".rezevori-";
  if (std::strncmp(name, prefix, std::strlen(prefix)) != 0) return 0;
  const char* digits = name + std::strlen(prefix);
  const char* dash = std::strchr(digits, '-');
  if (!dash || dash == digits || dash - digits > 9) return 0;
  for (const char* p = digits; p < dash; ++p)
    if (*p < '0' || *p > '9') return 0;
  return std::atoi(digits);
}
}  // namespace

void startExtractionPool(ExtractionPool& pool, int jobs, bool skipUnchanged) {
  stopExtractionPool(pool);
  pool.jobs.clear();
  pool.nextToStart = pool.consumed = 0;
  pool.stopping = false;
  // One unpacker at a time runs on the pass's own thread: a worker would
  // only add a hand-over per archive.
  int workers = jobs > 1 ? jobs : 0;
  forEachListingPiece(listingInput(), [&](const char* piece, std::size_t length) {
    if (classifyLine(piece, length) != EntryLine) return;
    char name[FileNameMax + 1];
    upperFirstToken(piece, length, name);
    bool unpack = workers && !(skipUnchanged && entryUnchanged(name, piece, length));
    pool.jobs.push_back(PrefetchJob{name, unpack ? argumentsFor(name) : std::vector<std::string>{}, {}, false});
  });
  pool.window = static_cast<std::size_t>(workers) * 4;
  pool.ownDirectory = privateDirectory("main", pool.directoryError);
  if (pool.ownDirectory.empty()) workers = 0;  // nothing can be unpacked anywhere here
  for (int k = 0; k < workers; ++k) pool.directories.push_back(privateDirectory(std::to_string(k), pool.directoryError));
  for (int k = 0; k < workers; ++k) pool.workers.emplace_back(work, std::ref(pool), static_cast<std::size_t>(k));
}

bool takePrefetched(ExtractionPool& pool, std::size_t ordinal, const char* name, FetchedDescription& result) {
  std::unique_lock<std::mutex> held(pool.lock);
  if (pool.workers.empty() || ordinal >= pool.jobs.size() || pool.jobs[ordinal].name != name) return false;
  pool.changed.wait(held, [&] { return pool.jobs[ordinal].done || pool.stopping; });
  if (!pool.jobs[ordinal].done) return false;
  result = std::move(pool.jobs[ordinal].result);
  pool.consumed = std::max(pool.consumed, ordinal + 1);
  pool.changed.notify_all();
  return true;
}

void entryReached(ExtractionPool& pool, std::size_t ordinal) {
  std::lock_guard<std::mutex> held(pool.lock);
  pool.consumed = std::max(pool.consumed, ordinal + 1);
  pool.changed.notify_all();
}

FetchedDescription fetchHere(ExtractionPool& pool, const std::vector<std::string>& arguments) {
  return fetchDescription(arguments, pool.ownDirectory);
}

void removeDeadRunDirectories() {
  DIR* d = opendir(".");
  if (!d) return;
  std::vector<std::string> dead;
  while (struct dirent* e = readdir(d)) {
    int pid = runOfDirectory(e->d_name);
    struct stat st {};
    // Never through a link: only a directory of ours is removed.
    if (pid == 0 || pid == getpid() || processAlive(pid) || fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(st.st_mode))
      continue;
    dead.emplace_back(e->d_name);
  }
  closedir(d);
  std::error_code ec;
  for (const std::string& name : dead) std::filesystem::remove_all(name, ec);
  if (!dead.empty()) forgetWorkingDirectory();
}

void stopExtractionPool(ExtractionPool& pool) {
  {
    std::lock_guard<std::mutex> held(pool.lock);
    pool.stopping = true;
  }
  pool.changed.notify_all();
  for (std::thread& t : pool.workers) t.join();
  pool.workers.clear();
  std::error_code ec;
  for (const std::string& dir : pool.directories) std::filesystem::remove_all(dir, ec);
  if (!pool.ownDirectory.empty()) std::filesystem::remove_all(pool.ownDirectory, ec);
  pool.directories.clear();
  pool.ownDirectory.clear();
  pool.jobs.clear();
}
