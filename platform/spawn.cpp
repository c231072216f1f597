#include "platform/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/dosfs.h"
#include "platform/signals.h"

extern char** environ;

namespace {
// A stop signal may reach another thread of the program: no wait lasts
// longer than this before the stop flag is looked at again.
constexpr int SliceMs = 200;

// Where the last few programs were found on PATH, so that a pass over
// thousands of archives does not search PATH for each.
struct FoundProgram {
  std::string name, path, where;
};
std::mutex foundLock;
std::vector<FoundProgram> found;

std::string searchPath(const std::string& name, const std::string& dirs) {
  std::size_t pos = 0;
  while (pos <= dirs.size()) {
    std::size_t end = dirs.find(':', pos);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = end > pos ? dirs.substr(pos, end - pos) : ".";
    std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    pos = end + 1;
  }
  return {};
}

std::string findProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::lock_guard<std::mutex> held(foundLock);
  for (const FoundProgram& f : found)
    if (f.name == name && f.path == dirs && access(f.where.c_str(), X_OK) == 0) return f.where;
  std::string where = searchPath(name, dirs);
  if (!where.empty()) {
    if (found.size() >= 8) found.erase(found.begin());
    found.push_back({name, dirs, where});
  }
  return where;
}

// The run's end as this thread remembers it for lastStartShortage.
void noteStart(const RunResult& result) { noteRunStart(result.end == RunEnd::NotStarted ? result.startError : 0); }

// Between vfork and exec only system calls: the child shares our memory, so
// what failed is written to `failed` for the parent to read.
[[noreturn]] void failChild(volatile int* failed) {
  *failed = errno;
  _exit(127);
}

[[noreturn]] void becomeChild(const char* program, char* const* args, const RunLimits& limits,
                              const char* directory, pid_t parent, volatile int* failed) {
  // It dies with the program, however the program ends, and takes whatever
  // it starts with it when it is killed. A session of its own has no
  // terminal: an unpacker that asks for a password finds no /dev/tty.
  setsid();
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGXFSZ, SIG_DFL);
  struct rlimit size {static_cast<rlim_t>(limits.fileBytes), static_cast<rlim_t>(limits.fileBytes)};
  struct rlimit noCore {0, 0};
  setrlimit(RLIMIT_FSIZE, &size);
  setrlimit(RLIMIT_CORE, &noCore);
  if (directory && chdir(directory) != 0) failChild(failed);
  int null = open("/dev/null", O_RDWR);
  if (null < 0) failChild(failed);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  if (null > 2) close(null);
  // nothing of the program's (area database, listing, locks) reaches it
  close_range(3, ~0U, 0);
  execve(program, args, environ);
  failChild(failed);
}

void reap(pid_t pid, int& status) {
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

void killAndReap(pid_t pid, int& status) {
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  reap(pid, status);
}

// Waits for the child; stop signals are blocked except inside ppoll, so
// one that comes just before the wait still ends it at once.
RunEnd waitLimited(pid_t pid, int seconds, int& status, bool& overTime) {
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  sigset_t stops = stopSignalSet(), previous;
  pthread_sigmask(SIG_BLOCK, &stops, &previous);
  RunEnd end = RunEnd::Finished;
  for (;;) {
    if (stopRequested()) {
      end = RunEnd::Stopped;
      break;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      end = RunEnd::OverLimit;
      overTime = true;
      break;
    }
    if (pidfd < 0) {
      // no process descriptors on this kernel: look every millisecond
      if (waitpid(pid, &status, WNOHANG) == pid) break;
      pthread_sigmask(SIG_SETMASK, &previous, nullptr);
      usleep(1000);
      pthread_sigmask(SIG_BLOCK, &stops, nullptr);
      continue;
    }
    long ms = left.count() < SliceMs ? left.count() : SliceMs;
    struct timespec slice {ms / 1000, (ms % 1000) * 1000000};
    struct pollfd p {pidfd, POLLIN, 0};
    if (ppoll(&p, 1, &slice, &previous) > 0) {
      reap(pid, status);
      break;
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (end != RunEnd::Finished) killAndReap(pid, status);
  if (pidfd >= 0) close(pidfd);
  if (end == RunEnd::Finished && WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) end = RunEnd::OverLimit;
  return end;
}
}  // namespace

namespace {
RunResult runLimitedOnce(const std::vector<std::string>& argv, const RunLimits& limits, const std::string& directory) {
  RunResult result;
  if (argv.empty()) return result;
  std::string program = findProgram(argv[0]);
  if (program.empty()) return result;
  result.programFound = true;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t parent = getpid();
  volatile int failed = 0;
  pid_t pid = vfork();
  if (pid == 0)
    becomeChild(program.c_str(), args.data(), limits, directory.empty() ? nullptr : directory.c_str(), parent, &failed);
  if (pid < 0) {
    result.startError = errno;
    return result;
  }
  int status = 0;
  result.end = waitLimited(pid, limits.seconds, status, result.overTime);
  if (result.end == RunEnd::Finished && WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    result.end = RunEnd::NotStarted;
    result.startError = failed;
  }
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  // The program may have created or replaced files in the working directory.
  if (directory.empty()) forgetWorkingDirectory();
  return result;
}
}  // namespace

RunResult runLimited(const std::vector<std::string>& argv, const RunLimits& limits, const std::string& directory) {
  RunResult result = runLimitedOnce(argv, limits, directory);
  noteStart(result);
  return result;
}

bool programFound(const std::string& name) {
  std::string where = findProgram(name);
  return !where.empty() && access(where.c_str(), X_OK) == 0;
}

int runProgramWaiting(const std::vector<std::string>& argv) {
  RunResult result = runLimited(argv);
  return result.end == RunEnd::Finished ? result.exitStatus : -1;
}

namespace {
// Takes what the child writes until it closes its end; false when it wrote
// more than it may.
enum class Drained { Closed, Timeout, Stopped, TooMuch };
Drained drain(int fd, const CollectLimits& limits, std::string& output) {
  auto start = std::chrono::steady_clock::now();
  auto deadline = start + std::chrono::seconds(limits.seconds);
  void (*whenSlow)() = limits.whenSlow;
  sigset_t stops = stopSignalSet(), previous;
  pthread_sigmask(SIG_BLOCK, &stops, &previous);
  Drained end = Drained::Closed;
  char chunk[1 << 14];
  for (;;) {
    if (stopRequested()) {
      end = Drained::Stopped;
      break;
    }
    auto now = std::chrono::steady_clock::now();
    if (whenSlow && now - start >= std::chrono::milliseconds(limits.slowMilliseconds)) {
      whenSlow();
      whenSlow = nullptr;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    if (left <= 0) {
      end = Drained::Timeout;
      break;
    }
    long ms = left < SliceMs ? left : SliceMs;
    if (whenSlow && ms > limits.slowMilliseconds) ms = limits.slowMilliseconds;
    struct timespec slice {ms / 1000, (ms % 1000) * 1000000};
    struct pollfd p {fd, POLLIN, 0};
    if (ppoll(&p, 1, &slice, &previous) <= 0) continue;
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (output.size() + static_cast<std::size_t>(got) > limits.outputBytes) {
      end = Drained::TooMuch;
      break;
    }
    output.append(chunk, static_cast<std::size_t>(got));
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return end;
}

// The child's descriptors: /dev/null, the pipe's end as its output,
// /dev/null, and nothing else of the program's.
bool childDescriptors(posix_spawn_file_actions_t& actions, int output) {
  return posix_spawn_file_actions_init(&actions) == 0 &&
         posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
         posix_spawn_file_actions_adddup2(&actions, output, 1) == 0 &&
         posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
         posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
}

// A session of its own (no terminal, a process group to kill), no signal
// blocked and none caught.
bool childAttributes(posix_spawnattr_t& attributes) {
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  return posix_spawnattr_init(&attributes) == 0 &&
         posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                   POSIX_SPAWN_SETSIGDEF) == 0 &&
         posix_spawnattr_setsigmask(&attributes, &none) == 0 && posix_spawnattr_setsigdefault(&attributes, &all) == 0;
}

// posix_spawn does only system calls in the child, so a worker thread may
// start one while another holds a lock of the allocator.
pid_t spawnWithOutput(const std::vector<std::string>& argv, int output, int& error) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  pid_t pid = -1;
  bool ready = childDescriptors(actions, output);
  error = ENOMEM;  // the actions and attributes fail only for want of memory
  if (ready && childAttributes(attributes)) {
    error = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    if (error != 0) pid = -1;
    posix_spawnattr_destroy(&attributes);
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}
}  // namespace

namespace {
RunResult runCollectingOnce(const std::vector<std::string>& argv, const CollectLimits& limits, std::string& output) {
  RunResult result;
  output.clear();
  int fds[2];
  if (argv.empty() || access(argv[0].c_str(), X_OK) != 0) return result;
  result.programFound = true;
  if (pipe2(fds, O_CLOEXEC) != 0) {
    result.startError = errno;
    return result;
  }
  pid_t pid = spawnWithOutput(argv, fds[1], result.startError);
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return result;
  }
  Drained end = drain(fds[0], limits, output);
  close(fds[0]);
  int status = 0;
  if (end == Drained::Closed)
    reap(pid, status);
  else
    killAndReap(pid, status);
  result.end = end == Drained::Closed ? RunEnd::Finished : end == Drained::Stopped ? RunEnd::Stopped : RunEnd::OverLimit;
  result.overTime = end == Drained::Timeout;
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  return result;
}
}  // namespace

RunResult runCollecting(const std::vector<std::string>& argv, const CollectLimits& limits, std::string& output) {
  RunResult result = runCollectingOnce(argv, limits, output);
  noteStart(result);
  return result;
}

namespace {
// The address space now: the limit is counted from it, since a sanitized
// build reserves terabytes before the first allocation.
long long addressSpaceBytes() {
  long long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "re")) {
    if (std::fscanf(statm, "%lld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return pages * sysconf(_SC_PAGESIZE);
}
}  // namespace

bool leashThisProcess(long long memoryBytes, long parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) return false;
  auto most = static_cast<rlim_t>(addressSpaceBytes() + memoryBytes);
  struct rlimit space {most, most};
  struct rlimit noCore {0, 0};
  return setrlimit(RLIMIT_AS, &space) == 0 && setrlimit(RLIMIT_CORE, &noCore) == 0;
}

std::string besideThisProgram(const std::string& name, const std::string& fallbackDirectory) {
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) {
    std::string dir(self, static_cast<std::size_t>(length));
    dir.erase(dir.rfind('/') + 1);
    if (access((dir + name).c_str(), X_OK) == 0) return dir + name;
  }
  std::string installed = fallbackDirectory + "/" + name;
  return access(installed.c_str(), X_OK) == 0 ? installed : std::string();
}

#if defined(__SANITIZE_ADDRESS__)
// A sanitized build fails an allocation past the archive reader's memory
// limit as the C library does, with a null pointer, instead of ending the
// reader, so the limit is reported as such.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif
