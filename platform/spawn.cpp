#include "platform/spawn.h"

#include <fcntl.h>
#include <poll.h>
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

// Between vfork and exec only system calls: the child shares our memory.
[[noreturn]] void becomeChild(const char* program, char* const* args, const RunLimits& limits,
                              const char* directory, pid_t parent) {
  // It dies with the program, however the program ends, and takes whatever
  // it starts with it when it is killed.
  setpgid(0, 0);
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
  if (directory && chdir(directory) != 0) _exit(127);
  int null = open("/dev/null", O_RDWR);
  if (null < 0) _exit(127);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  if (null > 2) close(null);
  execve(program, args, environ);
  _exit(127);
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

RunResult runLimited(const std::vector<std::string>& argv, const RunLimits& limits, const std::string& directory) {
  RunResult result;
  if (argv.empty()) return result;
  std::string program = findProgram(argv[0]);
  if (program.empty()) return result;
  result.programFound = true;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t parent = getpid();
  pid_t pid = vfork();
  if (pid == 0)
    becomeChild(program.c_str(), args.data(), limits, directory.empty() ? nullptr : directory.c_str(), parent);
  if (pid < 0) return result;
  int status = 0;
  result.end = waitLimited(pid, limits.seconds, status, result.overTime);
  if (result.end == RunEnd::Finished && WIFEXITED(status) && WEXITSTATUS(status) == 127) result.end = RunEnd::NotStarted;
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  // The program may have created or replaced files in the working directory.
  if (directory.empty()) forgetWorkingDirectory();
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
// The program's address space now: the child's limit is counted from it,
// since a sanitized build reserves terabytes before the first allocation.
long long addressSpaceBytes() {
  long long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return pages * sysconf(_SC_PAGESIZE);
}

[[noreturn]] void becomeWorker(int (*work)(int, void*), void* context, int fd, long long addressSpace) {
  struct rlimit space {static_cast<rlim_t>(addressSpace), static_cast<rlim_t>(addressSpace)};
  struct rlimit noCore {0, 0};
  setrlimit(RLIMIT_AS, &space);
  setrlimit(RLIMIT_CORE, &noCore);
  // Only its own end of the pipe: a sibling holding another's would keep
  // that reader waiting for its end.
  if (fd != 3) {
    dup2(fd, 3);
    fd = 3;
  }
  close_range(4, ~0U, 0);
  int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (null > 2) close(null);
  }
  _exit(work(fd, context));
}

// Takes what the child writes until it closes its end; false when it wrote
// more than it may.
enum class Drained { Closed, Timeout, Stopped, TooMuch };
Drained drain(int fd, const ChildLimits& limits, std::string& output) {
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
}  // namespace

RunResult runInChild(int (*work)(int fd, void* context), void* context, const ChildLimits& limits,
                     std::string& output) {
  RunResult result;
  output.clear();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  long long addressSpace = addressSpaceBytes() + limits.memoryBytes;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    becomeWorker(work, context, fds[1], addressSpace);
  }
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
  result.programFound = true;
  result.overTime = end == Drained::Timeout;
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  return result;
}

#if defined(__SANITIZE_ADDRESS__)
// A sanitized build fails an allocation past the child's limit as the C
// library does, with a null pointer, instead of ending the child. It keeps
// no stack per allocation: the sanitizer's store of them has a lock that
// another thread may hold at a fork, and the forked child would wait on it
// for ever.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:malloc_context_size=0"; }
#endif
