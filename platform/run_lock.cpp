#include "platform/run_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/signals.h"

namespace {
constexpr int WaitSliceMs = 100;

// Write for the listing's owner, and for its group only where the group may
// write the listing: who may not write the listing may not open the lock.
mode_t lockMode(const struct stat& listing) {
  mode_t mode = S_IRUSR | S_IWUSR;
  if (listing.st_mode & S_IWGRP) mode |= S_IRGRP | S_IWGRP;
  return mode;
}

// A lock file this tool would have made: a plain file of one link, owned by
// the listing's owner, this run's user or root, or by a member of a group
// that may write the listing.
bool trustedLockFile(const struct stat& st, const struct stat& listing) {
  bool groupMay = (listing.st_mode & S_IWGRP) && st.st_gid == listing.st_gid;
  return S_ISREG(st.st_mode) && st.st_nlink == 1 &&
         (st.st_uid == listing.st_uid || st.st_uid == geteuid() || st.st_uid == 0 || groupMay);
}

std::string failure(const std::string& path, const char* what, int error) {
  return "lock file " + path + ": " + what + (what[0] ? ": " : "") + std::strerror(error);
}

// Opens the directory's lock file, made afresh where what stands under its
// name is not one this tool would have made (a planted symlink, a fifo, a
// file of another user or with other links): such a thing is only removed,
// never followed or opened for writing.
int openLockFile(int dir, const std::string& path, const struct stat& listing, std::string& error) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    bool made = true;
    int fd = openat(dir, LockFileName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, lockMode(listing));
    if (fd < 0 && errno == EEXIST) {
      made = false;
      fd = openat(dir, LockFileName, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    }
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && trustedLockFile(st, listing)) {
      if (made && fchown(fd, listing.st_uid, listing.st_gid) != 0) (void)!fchown(fd, static_cast<uid_t>(-1), listing.st_gid);
      if ((st.st_mode & 07777) != lockMode(listing) && st.st_uid == geteuid()) (void)!fchmod(fd, lockMode(listing));
      return fd;
    }
    int openError = errno;
    if (fd >= 0) close(fd);
    struct stat there {};
    bool foreign = fstatat(dir, LockFileName, &there, AT_SYMLINK_NOFOLLOW) == 0 && !trustedLockFile(there, listing);
    if (fd < 0 && !foreign) {
      error = failure(path, "", openError);
      return -1;
    }
    if (unlinkat(dir, LockFileName, 0) != 0 && errno != ENOENT) {
      error = failure(path, "not one this tool makes, and it cannot be removed", errno);
      return -1;
    }
  }
  error = failure(path, "it keeps being replaced", EAGAIN);
  return -1;
}

bool deviceAndInode(const char* field, unsigned& major, unsigned& minor, unsigned long long& inode) {
  return std::sscanf(field, "%x:%x:%llu", &major, &minor, &inode) == 3;
}
}  // namespace

std::string lockHolder(int fd) {
  struct stat st {};
  FILE* locks = fstat(fd, &st) == 0 ? std::fopen("/proc/locks", "re") : nullptr;
  if (!locks) return "another run";
  char line[512];
  int pid = 0;
  while (pid == 0 && std::fgets(line, sizeof line, locks)) {
    if (std::strstr(line, "->")) continue;  // a waiter, not the holder
    char kind[16], advice[16], access[16], where[64];
    int holder = 0;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(line, "%*d: %15s %15s %15s %d %63s", kind, advice, access, &holder, where) != 5) continue;
    if (std::strcmp(kind, "FLOCK") != 0 || !deviceAndInode(where, major, minor, inode)) continue;
    if (major == ::major(st.st_dev) && minor == ::minor(st.st_dev) && inode == st.st_ino && holder > 0) pid = holder;
  }
  std::fclose(locks);
  return pid > 0 && pid != getpid() ? "the run with pid " + std::to_string(pid) : "another run";
}

// Signal 0 delivers nothing and just tests for the process; EPERM means it exists under another
// user. Zero and negative numbers would address process groups.
bool processAlive(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

namespace {
LockAttempt lockOpenFile(int fd, LockWait wait, const std::string& path) {
  LockAttempt attempt;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(wait.limitSeconds, 0));
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      attempt.error = failure(path, "", errno);
      close(fd);
      return attempt;
    }
    bool late = std::chrono::steady_clock::now() >= deadline;
    if (!wait.wait || late) {
      attempt.end = wait.wait ? LockEnd::TimedOut : LockEnd::Busy;
      attempt.holder = lockHolder(fd);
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
  attempt.end = LockEnd::Taken;
  attempt.fd = fd;
  return attempt;
}
}  // namespace

LockAttempt takeDirectoryLock(const std::string& directory, const struct stat& listing, LockWait wait) {
  LockAttempt attempt;
  std::string path = directory + "/" + LockFileName;
  int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    attempt.error = failure(path, "its directory", errno);
    return attempt;
  }
  int fd = openLockFile(dir, path, listing, attempt.error);
  close(dir);
  return fd < 0 ? attempt : lockOpenFile(fd, wait, path);
}

LockAttempt takeListingLock(const std::string& listingHost, LockWait wait) {
  std::size_t slash = listingHost.rfind('/');
  std::string directory = slash == std::string::npos ? "." : listingHost.substr(0, slash == 0 ? 1 : slash);
  struct stat listing {};
  if (stat(listingHost.c_str(), &listing) != 0 && errno != ENOENT) {
    LockAttempt attempt;
    attempt.error = listingHost + ": " + std::strerror(errno);
    return attempt;
  }
  if (errno == ENOENT && listing.st_mode == 0) {
    // An area's first listing: it will be this run's own file.
    listing.st_uid = geteuid();
    listing.st_gid = getegid();
    listing.st_mode = S_IFREG | 0644;
  }
  return takeDirectoryLock(directory, listing, wait);
}

LockAttempt takeDirectoryLocks(const std::vector<std::string>& directories, const struct stat& listing,
                               LockWait wait, std::vector<int>& fds) {
  std::vector<std::pair<std::pair<dev_t, ino_t>, std::string>> order;
  for (const std::string& dir : directories) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) {
      LockAttempt attempt;
      attempt.error = dir + ": " + std::strerror(errno);
      return attempt;
    }
    order.push_back({{st.st_dev, st.st_ino}, dir});
  }
  std::sort(order.begin(), order.end());
  LockAttempt attempt;
  attempt.end = LockEnd::Taken;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && order[i].first == order[i - 1].first) continue;  // one directory by two paths
    attempt = takeDirectoryLock(order[i].second, listing, wait);
    if (attempt.end != LockEnd::Taken) break;
    fds.push_back(attempt.fd);
  }
  if (attempt.end != LockEnd::Taken)
    for (int& fd : fds) releaseListingLock(fd);
  if (attempt.end != LockEnd::Taken) fds.clear();
  return attempt;
}

void releaseListingLock(int& fd) {
  if (fd < 0) return;
  close(fd);  // the lock goes with the last descriptor
  fd = -1;
}
