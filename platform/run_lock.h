// One run per listing at a time: a hidden lock file in the listing's own
// directory, locked with flock. Every path, mount and namespace that reaches
// the directory meets the same file, only those who may write the listing
// may open it, and the kernel drops the lock when the process dies.
#pragma once
#include <sys/stat.h>

#include <string>
#include <vector>

constexpr const char* LockFileName = ".rezevori.lock";
constexpr int DefaultWaitLimitSeconds = 600;

enum class LockEnd {
  Taken,     // the lock is ours until releaseListingLock
  Busy,      // another run holds it; holder names it
  TimedOut,  // waited the whole limit; holder names the run that kept it
  Failed,    // the lock file could not be opened; error says why
};

struct LockAttempt {
  LockEnd end = LockEnd::Failed;
  int fd = -1;         // held open while the lock is ours
  std::string holder;  // Busy, TimedOut: "the run with pid N", else "another run"
  std::string error;   // Failed: the lock file and the system's reason
};

struct LockWait {
  bool wait = false;                          // wait for another run to let go
  int limitSeconds = DefaultWaitLimitSeconds;  // then give up
};

// The lock of `directory`, whose listing `listing` gives the lock file's
// owner, group and mode (write for its owner, and its group where the
// listing's group may write; nothing for others). A stop signal ends a wait
// with Failed.
LockAttempt takeDirectoryLock(const std::string& directory, const struct stat& listing, LockWait wait);
// The lock of the directory that holds the file `listingHost`.
LockAttempt takeListingLock(const std::string& listingHost, LockWait wait);
// Each distinct directory's lock once, in (device, inode) order, so that two
// commands over the same directories never wait for each other in a circle.
// On anything but Taken the locks already taken are let go again.
LockAttempt takeDirectoryLocks(const std::vector<std::string>& directories, const struct stat& listing,
                               LockWait wait, std::vector<int>& fds);
void releaseListingLock(int& fd);
// Who holds a flock on the file open as `fd`, from /proc/locks: "the run
// with pid N", else "another run". Never taken from bytes in a file.
std::string lockHolder(int fd);
// Whether a process of that number is alive (ours to signal or not).
bool processAlive(int pid);
