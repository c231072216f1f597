/*
 * Keeps one run per listing by holding flock on a file whose name is a hash of the listing's path.
 * takeListingLock opens that file, polls for the lock and writes its process number inside, which
 * a refused run reads to name the holder. The lock belongs to the open descriptor, so the caller
 * must keep it until releaseListingLock.
 */
#include "platform/run_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/signals.h"

namespace {
constexpr const char* LockDirectories[] = {"/run/lock/rezevori", "/tmp/rezevori-locks"};
constexpr int WaitSliceMs = 100;

// Every user's runs must see each other's locks: the directory is open to
// all, as /tmp is.
bool usableDirectory(const char* dir) {
  // The umask may trim the mode given to mkdir, so chmod sets it again, on a directory just
  // created.
  if (mkdir(dir, 01777) == 0) chmod(dir, 01777);
  struct stat st {};
  // lstat does not follow links, so a symbolic link in the directory's place is turned down.
  return lstat(dir, &st) == 0 && S_ISDIR(st.st_mode) && access(dir, W_OK | X_OK) == 0;
}

std::string lockFileName(const std::string& resolvedHost) {
  // Hashing gives a name of fixed length without slashes; the product wraps at 64 bits. Paths with
  // equal hashes would share a lock.
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : resolvedHost) h = (h ^ c) * 1099511628211ull;
  char name[40];
  std::snprintf(name, sizeof name, "listing-%016llx.lock", static_cast<unsigned long long>(h));
  return lockDirectory() + "/" + name;
}

int readHolder(int fd) {
  char text[32] = {};
  // Gives up after about 100 ms (20 times 5 ms).
  for (int attempt = 0; attempt < 20; ++attempt) {
    ssize_t got = pread(fd, text, sizeof text - 1, 0);
    if (got > 0) return std::atoi(text);
    usleep(5000);  // the holder writes its number just after it took the lock
  }
  return 0;
}

void writeHolder(int fd, const std::string& resolvedHost) {
  std::string text = std::to_string(getpid()) + "\n" + resolvedHost + "\n";
  if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, text.data(), text.size(), 0);
}
}  // namespace

std::string lockDirectory() {
  for (const char* dir : LockDirectories)
    if (usableDirectory(dir)) return dir;
  return LockDirectories[1];
}

// Signal 0 delivers nothing and just tests for the process; EPERM means it exists under another
// user. Zero and negative numbers would address process groups.
bool processAlive(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

LockAttempt takeListingLock(const std::string& resolvedHost, bool wait) {
  LockAttempt attempt;
  std::string name = lockFileName(resolvedHost);
  int fd = open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0) (void)!fchmod(fd, 0666);  // whoever made it, every user may lock it
  // flock also works on a descriptor opened for reading.
  if (fd < 0 && errno == EACCES) fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    attempt.error = "lock file " + name + ": " + std::strerror(errno);
    return attempt;
  }
  for (;;) {
    // Tried without blocking, so that a stop request is noticed between slices.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      attempt.error = "lock file " + name + ": " + std::strerror(errno);
      close(fd);
      return attempt;
    }
    if (!wait) {
      attempt.end = LockEnd::Busy;
      attempt.holderPid = readHolder(fd);
      close(fd);
      return attempt;
    }
    if (stopRequested()) {
      attempt.error = "stopped while waiting for another run";
      close(fd);
      return attempt;
    }
    usleep(WaitSliceMs * 1000);
  }
  writeHolder(fd, resolvedHost);
  attempt.end = LockEnd::Taken;
  attempt.fd = fd;
  return attempt;
}

void releaseListingLock(int& fd) {
  if (fd < 0) return;
  close(fd);  // the lock goes with the last descriptor
  fd = -1;
}
