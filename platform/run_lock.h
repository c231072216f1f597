// One run per listing at a time: an advisory lock that every run of the tool
// takes in one lock directory, keyed by the listing's resolved host path.
// The kernel drops it when the process dies, so a killed run leaves none.
#pragma once
#include <string>

enum class LockEnd {
  Taken,   // the lock is ours until releaseListingLock
  Busy,    // another run holds it; holderPid names it (0 when unknown)
  Failed,  // the lock file could not be made; error says why
};

struct LockAttempt {
  LockEnd end = LockEnd::Failed;
  int fd = -1;         // held open while the lock is ours
  int holderPid = 0;   // Busy: the run that holds the lock
  std::string error;   // Failed: the lock file and the system's reason
};

// `wait` waits for another run to let go (a stop signal ends the wait with
// Failed).
LockAttempt takeListingLock(const std::string& resolvedHost, bool wait);
void releaseListingLock(int& fd);
// Where the lock files live: /run/lock/rezevori, or /tmp/rezevori-locks
// where /run/lock cannot be written.
std::string lockDirectory();
// Whether a process of that number is alive (ours to signal or not).
bool processAlive(int pid);
