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
RunEnd waitLimited(pid_t pid, int seconds, int& status) {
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
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t parent = getpid();
  pid_t pid = vfork();
  if (pid == 0)
    becomeChild(program.c_str(), args.data(), limits, directory.empty() ? nullptr : directory.c_str(), parent);
  if (pid < 0) return result;
  int status = 0;
  result.end = waitLimited(pid, limits.seconds, status);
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
