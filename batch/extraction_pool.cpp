#include "batch/extraction_pool.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "areas/area_file.h"
#include "filelist/file_facts.h"
#include "filelist/list_format.h"
#include "platform/dosfs.h"
#include "platform/run_lock.h"
#include "platform/signals.h"
#include "platform/spawn.h"

DescriptionSource batchSource(const char* name, const std::string& dosPath) {
  const char* dot = std::strchr(name, '.');
  std::string host = hostPath(dosPath);
  if (!dot || host.empty()) return {};
  std::error_code ec;
  return descriptionSource(dot, name, std::filesystem::absolute(host, ec).string());
}

namespace {
void openStream(ListingStream& stream, int fd, long long end) {
  stream = ListingStream{};
  openListingPieces(stream.pieces, fd, end);
}

// The next entry line; its name upper-cased into `name`.
bool nextEntry(ListingStream& stream, char (&name)[FileNameMax + 1]) {
  while (nextListingPiece(stream.pieces)) {
    const std::string& piece = stream.pieces.piece;
    if (classifyLine(piece.data(), piece.size()) != EntryLine) continue;
    upperFirstToken(piece.data(), piece.size(), name);
    ++stream.entries;
    return true;
  }
  return false;
}

// One look at the listed file in the directory's name table, as the pass
// takes it: whether it is there, and with `facts` whether its entry holds
// its size and date already, in the read-ahead's own look.
void lookAtFile(const std::string& downloadPath, FileLook& look, const char* name, const std::string& line, bool facts, bool& there, bool& unchanged) {
  unchanged = false;
  if (!facts) {
    there = lookUpListedFile(listedFilePath(downloadPath, name)).plain;
    return;
  }
  computeFileFacts(downloadPath, name, look);
  there = look.plain;
  unchanged = there && entryHoldsFacts(line.data(), line.size(), look.facts);
}

// A job for the entry the stream is on, when its file is an archive there.
std::unique_ptr<PrefetchJob> jobFor(ExtractionPool& pool, const char* name) {
  const char* dot = std::strchr(name, '.');
  if (!dot || archiveTypeOf(dot) == ArchiveType::None) return nullptr;  // nothing to fetch: no look at the disk
  bool there = false, unchanged = false;
  lookAtFile(pool.downloadPath, pool.look, name, pool.stream.pieces.piece, pool.skipUnchanged, there, unchanged);
  if (!there || unchanged) return nullptr;
  DescriptionSource source = batchSource(name, listedFilePath(pool.downloadPath, name));
  if (source.kind == DescriptionSource::None) return nullptr;
  auto job = std::make_unique<PrefetchJob>();
  job->ordinal = pool.stream.entries - 1;
  job->name = name;
  job->source = std::move(source);
  return job;
}

// Reads the listing on until the window holds its archives or the listing
// ends; each job wakes one worker.
// Jobs the pass went by while a worker ran them stay until it is done, but
// take no room: the window is what lies ahead of the pass.
void readAhead(ExtractionPool& pool) {
  std::size_t ahead = pool.jobs.size();
  for (const auto& job : pool.jobs) {
    if (job->ordinal >= pool.reached) break;
    --ahead;
  }
  if (pool.working == 0 || pool.stream.pieces.ended || ahead >= pool.window) return;
  std::vector<std::unique_ptr<PrefetchJob>> found;
  std::size_t room = pool.window - ahead;
  char name[FileNameMax + 1];
  while (found.size() < room && nextEntry(pool.stream, name)) {
    if (pool.stream.entries <= pool.reached) continue;  // the pass is past it already
    if (auto job = jobFor(pool, name)) found.push_back(std::move(job));
  }
  if (found.empty()) return;
  std::lock_guard<std::mutex> held(pool.lock);
  for (auto& job : found) {
    pool.jobs.push_back(std::move(job));
    pool.workToDo.notify_one();
  }
}

// Jobs of entries before `ordinal` that no worker runs any more; under the
// lock. One a worker still runs stays until it is done.
void dropPassed(ExtractionPool& pool, std::size_t ordinal) {
  std::size_t kept = 0, k = 0;
  for (; k < pool.jobs.size() && pool.jobs[k]->ordinal < ordinal; ++k) {
    PrefetchJob& job = *pool.jobs[k];
    if (job.started && !job.done) pool.jobs[kept++] = std::move(pool.jobs[k]);
  }
  if (kept == k) return;
  // every job before nextToStart was started; the running ones kept among them
  pool.nextToStart = kept + (pool.nextToStart > k ? pool.nextToStart - k : 0);
  pool.jobs.erase(pool.jobs.begin() + static_cast<std::ptrdiff_t>(kept), pool.jobs.begin() + static_cast<std::ptrdiff_t>(k));
}

// One unpacker at a time tries again: what frees a process, memory or a
// descriptor is another program of the machine ending, so it waits a little
// between tries, a second and a half in all; once that was not enough, the
// pass's later entries are not held up by it again.
FetchedDescription fetchAfterShortage(ExtractionPool& pool, const DescriptionSource& source,
                                      const std::string& directory, FetchedDescription fetched) {
  for (int wait = 50; wait <= 800 && !pool.starved && lastStartShortage() != 0 && !stopRequested(); wait *= 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    fetched = fetchDescription(source, directory);
  }
  if (lastStartShortage() == 0 || stopRequested()) return fetched;
  pool.starved = true;
  fetched.outcome = ExtractionOutcome::StartRefused;
  return fetched;
}

// Under the lock: a worker whose unpacker could not start steps back, its
// thread ending (which frees what it held), and leaves the job to the next
// worker free; after the last, every job still to run goes back to the pass.
void stepBack(ExtractionPool& pool, PrefetchJob& job, int shortage) {
  if (pool.shortage == 0) pool.shortage = shortage;
  --pool.working;
  pool.retry.push_back(&job);
  if (pool.working > 0) {
    pool.workToDo.notify_one();
    return;
  }
  for (PrefetchJob* back : pool.retry) {
    back->sentBack = true;
    back->done = true;
  }
  pool.retry.clear();
  pool.jobDone.notify_all();
}

PrefetchJob& nextJob(ExtractionPool& pool) {
  if (pool.retry.empty()) return *pool.jobs[pool.nextToStart++];
  PrefetchJob& job = *pool.retry.front();
  pool.retry.pop_front();
  return job;
}

void work(ExtractionPool& pool, std::size_t worker) {
  std::unique_lock<std::mutex> held(pool.lock);
  for (;;) {
    pool.workToDo.wait(
        held, [&] { return pool.stopping || !pool.retry.empty() || pool.nextToStart < pool.jobs.size(); });
    if (pool.stopping) return;
    PrefetchJob& job = nextJob(pool);
    job.started = true;
    if (job.ordinal >= pool.reached) {  // else the pass went by without it
      held.unlock();
      FetchedDescription fetched = fetchDescription(job.source, pool.directories[worker]);
      int shortage = lastStartShortage();
      held.lock();
      if (shortage != 0) {
        stepBack(pool, job, shortage);
        return;
      }
      job.result = std::move(fetched);
    }
    job.done = true;
    if (pool.awaited == job.ordinal) pool.jobDone.notify_one();
  }
}

std::string privateDirectory(const std::string& suffix, std::string& error) {
  std::string dir = ".rezevori-" + std::to_string(getpid()) + "-" + suffix;
  std::error_code ec;
  // A killed run may have had the same pid; mkdir would fail on its leftover directory.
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
  // Nine digits at most keep atoi within int. ".rezevori-412-main" gives 412; what follows the
  // dash is not checked.
  if (!dash || dash == digits || dash - digits > 9) return 0;
  for (const char* p = digits; p < dash; ++p)
    if (*p < '0' || *p > '9') return 0;
  return std::atoi(digits);
}
}  // namespace

namespace {
// As many workers as the system lets start (memory, processes): the run goes
// on with fewer, down to none (the pass's own thread unpacks), never aborts.
void startWorkers(ExtractionPool& pool) {
  pool.workersWanted = pool.directories.size();
  pool.startError.clear();
  for (std::size_t k = 0; k < pool.directories.size(); ++k) {
    try {
      pool.workers.emplace_back(work, std::ref(pool), k);
    } catch (const std::system_error& e) {
      pool.startError = std::strerror(e.code().value());
      break;
    }
  }
  pool.window = pool.workers.size() * 4;
  pool.working = pool.workers.size();
}
}  // namespace

void startExtractionPool(ExtractionPool& pool, const PassStart& start, int jobs, bool skipUnchanged) {
  stopExtractionPool(pool);
  pool.stopping = false;
  pool.skipUnchanged = skipUnchanged;
  pool.reached = 0;
  pool.awaited = SIZE_MAX;
  pool.entryCount = -1;
  pool.shortage = 0;
  pool.shortageTold = false;
  pool.starved = false;
  pool.listingFd = start.listingFd >= 0 ? fcntl(start.listingFd, F_DUPFD_CLOEXEC, 0) : -1;
  pool.listingEnd = start.listingEnd;
  pool.downloadPath = start.downloadPath;
  // One unpacker at a time runs on the pass's own thread: a worker would
  // only add a hand-over per archive.
  int workers = jobs > 1 ? jobs : 0;
  pool.window = static_cast<std::size_t>(workers) * 4;
  pool.ownDirectory = privateDirectory("main", pool.directoryError);
  if (pool.ownDirectory.empty()) workers = 0;  // nothing can be unpacked anywhere here
  for (int k = 0; k < workers; ++k) {
    std::string dir = privateDirectory(std::to_string(k), pool.directoryError);
    if (!dir.empty()) pool.directories.push_back(dir);  // a worker without one would unpack in the open
  }
  startWorkers(pool);
  openStream(pool.stream, pool.listingFd, pool.listingEnd);
  readAhead(pool);
}

bool takePrefetched(ExtractionPool& pool, std::size_t ordinal, const char* name, const DescriptionSource& source,
                    FetchedDescription& result) {
  if (pool.workers.empty()) return false;
  PrefetchJob* job = nullptr;
  for (const auto& held : pool.jobs)  // the jobs are the pass's own to walk
    if (held->ordinal >= ordinal) {
      if (held->ordinal == ordinal) job = held.get();
      break;
    }
  if (!job || job->name != name || !(job->source == source)) return false;
  std::unique_lock<std::mutex> held(pool.lock);
  // with no worker left a job none took is the pass's to fetch
  auto ready = [&] { return job->done || pool.stopping || (pool.working == 0 && !job->started); };
  if (!ready()) {
    pool.awaited = ordinal;
    pool.jobDone.wait(held, ready);
    pool.awaited = SIZE_MAX;
  }
  if (!job->done || job->sentBack) return false;
  result = std::move(job->result);
  return true;
}

void entryReached(ExtractionPool& pool, std::size_t ordinal) {
  if (pool.workers.empty()) return;
  pool.reached = std::max(pool.reached.load(), ordinal + 1);
  if (!pool.jobs.empty() && pool.jobs.front()->ordinal <= ordinal) {
    std::lock_guard<std::mutex> held(pool.lock);
    dropPassed(pool, ordinal + 1);
  }
  readAhead(pool);
}

std::size_t listingEntries(ExtractionPool& pool) {
  if (pool.entryCount < 0) {
    ListingStream count;
    openStream(count, pool.listingFd, pool.listingEnd);
    char name[FileNameMax + 1];
    while (nextEntry(count, name)) {
    }
    pool.entryCount = static_cast<long long>(count.entries);
  }
  return static_cast<std::size_t>(pool.entryCount);
}

FetchedDescription fetchHere(ExtractionPool& pool, const DescriptionSource& source) {
  FetchedDescription fetched = fetchDescription(source, pool.ownDirectory);
  int shortage = lastStartShortage();
  if (shortage == 0) return fetched;
  {
    std::lock_guard<std::mutex> held(pool.lock);
    if (pool.shortage == 0) pool.shortage = shortage;
  }
  return fetchAfterShortage(pool, source, pool.ownDirectory, std::move(fetched));
}

std::string takeShortageNews(ExtractionPool& pool, std::size_t& workers) {
  std::lock_guard<std::mutex> held(pool.lock);
  workers = pool.working;
  if (pool.shortage == 0 || pool.shortageTold) return {};
  pool.shortageTold = true;
  return std::strerror(pool.shortage);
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
  // Removal waits until the scan is closed, so the directory does not change while it is being
  // read.
  for (const std::string& name : dead) std::filesystem::remove_all(name, ec);
  if (!dead.empty()) forgetWorkingDirectory();
}

void stopExtractionPool(ExtractionPool& pool) {
  {
    std::lock_guard<std::mutex> held(pool.lock);
    pool.stopping = true;
  }
  pool.workToDo.notify_all();
  pool.jobDone.notify_all();
  for (std::thread& t : pool.workers) t.join();
  pool.workers.clear();
  std::error_code ec;
  for (const std::string& dir : pool.directories) std::filesystem::remove_all(dir, ec);
  if (!pool.ownDirectory.empty()) std::filesystem::remove_all(pool.ownDirectory, ec);
  pool.directories.clear();
  pool.ownDirectory.clear();
  pool.jobs.clear();
  pool.retry.clear();
  pool.working = 0;
  pool.nextToStart = 0;
  pool.stream = ListingStream{};
  if (pool.listingFd >= 0) close(pool.listingFd);
  pool.listingFd = -1;
}
