/*
 * Decides whether a pass may replace its listing, clears leftovers out of the way and copies byte
 * ranges line by line. resolveListingTarget has to run first: it fills pass.targetHost, the path
 * takeAreaLock locks and removeStaleTemporaries cleans up beside. The checks that return false
 * leave their reason in pass.result, while listingRefusal hands its text back to the caller.
 * lastLineEnd and appendWholeLines know nothing of the pass and work on open descriptors and byte
 * offsets.
 */
#include "filelist/listing_guard.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "filelist/pass_state.h"
#include "filelist/pass.h"
#include "platform/ascii.h"
#include "platform/file_io.h"
#include "platform/dosfs.h"
#include "platform/run_lock.h"

namespace {
bool inOurGroups(gid_t gid) {
  // The list from getgroups need not contain the effective group, so that one is compared on its
  // own.
  if (gid == getegid()) return true;
  // Asked for 0 entries, getgroups only reports how many there are. A failure gives -1, which max
  // turns into an empty range, so the group then counts as not ours.
  int count = getgroups(0, nullptr);
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
  count = getgroups(count, groups.data());
  return std::find(groups.begin(), groups.begin() + std::max(count, 0), gid) != groups.begin() + std::max(count, 0);
}

// "dozidod.avo.<pid>.tmp": the number of the run that wrote it, else 0.
int temporaryOwner(const std::string& name, const std::string& base) {
  const std::string tail = ".tmp";
  if (name.size() <= base.size() + 1 + tail.size() || name.compare(0, base.size() + 1, base + ".") != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
    return 0;
  // For base "dozidod.avo" (11) and name "dozidod.avo.812.tmp" (19) this takes 19 - 11 - 1 - 4 = 3
  // characters from position 12: "812".
  std::string digits = name.substr(base.size() + 1, name.size() - base.size() - 1 - tail.size());
  // Nine digits at most keep atoi within the range of an int.
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::atoi(digits.c_str());
}


// Why the directory cannot be read, in words that fit the message row (the
// batch report has the host path).
std::string directoryRefusal(const std::string& downloadPath, const DirectoryCheck& check) {
  std::string reason;
  if (!driveMapped(downloadPath))
    reason = std::string("drive ") + upperAscii(downloadPath[0]) + " is not mapped (REZEVORI_DRIVES)";
  else if (check.error == ENOENT)
    reason = "no such directory";
  else if (check.error == ENOTDIR)
    reason = "not a directory";
  else
    reason = std::string("cannot be read: ") + std::strerror(check.error);
  return reason;
}
}  // namespace

bool downloadDirectoryReadable(Pass& pass, const char* downloadPath) {
  DirectoryCheck check = checkDosDirectory(downloadPath);
  if (check.readable) return true;
  pass.result.note = PassNote::DirectoryUnreadable;
  pass.result.noteName = downloadPath;
  pass.result.noteReason = directoryRefusal(downloadPath, check);
  pass.result.refusal = std::string("not processed: download directory ") + downloadPath +
                      (check.missing ? " not found (" : " cannot be read (") + check.reason + ")";
  return false;
}

bool takeAreaLock(Pass& pass) {
  if (pass.request.dryRun) return true;
  // The directory of the file that is replaced: the rename happens there.
  LockAttempt attempt = takeListingLock(pass.targetHost,
                                        LockWait{pass.request.waitForLock, pass.request.waitLimitSeconds});
  if (attempt.end == LockEnd::Taken) {
    // The descriptor is handed to the pass and stays open here. A dry run has returned before this
    // and leaves lockFd as it was.
    pass.lockFd = attempt.fd;
    return true;
  }
  if (attempt.end == LockEnd::Busy) {
    pass.result.note = PassNote::BeingProcessed;
    pass.result.refusal = "skipped: being processed by " + attempt.holder;
  } else if (attempt.end == LockEnd::TimedOut) {
    pass.result.note = PassNote::BeingProcessed;
    pass.result.refusal = "skipped: still being processed by " + attempt.holder + " after " +
                               std::to_string(pass.request.waitLimitSeconds) + " s (--wait-limit)";
  } else {
    pass.result.note = PassNote::NotLocked;
    pass.result.noteReason = attempt.error;
    pass.result.refusal = "not processed: " + attempt.error;
  }
  return false;
}

void resolveListingTarget(Pass& pass) {
  pass.targetHost = pass.listingHost;
  struct stat st {};
  // lstat looks at the link itself, where stat would follow it. If realpath then fails, as for a
  // link to nothing, targetHost stays the link's own path although listingIsLink is true.
  pass.listingIsLink = lstat(pass.listingHost.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  char resolved[PATH_MAX];
  if (pass.listingIsLink && realpath(pass.listingHost.c_str(), resolved)) pass.targetHost = resolved;
}

namespace {
// Temporaries named for `host` whose runs no longer live.
bool removeStaleBeside(const std::string& host) {
  std::size_t slash = host.rfind('/');
  // "/a" gives the directory "/", "x/a" gives "x", and a bare "a" gives ".".
  std::string dir = slash == std::string::npos ? "." : host.substr(0, slash == 0 ? 1 : slash);
  std::string base = slash == std::string::npos ? host : host.substr(slash + 1);
  // from the names the pass reads anyway, not a read of the directory of its own
  bool removed = false;
  for (const std::string& name : namesBeginningWith(dir, base + ".")) {
    int pid = temporaryOwner(name, base);
    // A number that a new process has taken over counts as alive, so such a leftover stays until a
    // later run.
    if (pid == 0 || pid == getpid() || processAlive(pid)) continue;
    if (unlink((dir + "/" + name).c_str()) == 0) removed = true;
  }
  return removed;
}
}  // namespace

void removeStaleTemporaries(Pass& pass) {
  bool removed = removeStaleBeside(pass.targetHost);
  // A new backup not yet in place links the listing: it must go before the
  // listing's links are counted.
  if (!pass.backupHost.empty() && removeStaleBeside(pass.backupHost)) removed = true;
  // Names read before the unlinks would still show the removed files.
  if (removed) forgetDirectories();
}

std::string listingRefusal(const struct stat& st) {
  // A rename replaces one name only, so the other links would go on showing the old bytes.
  if (st.st_nlink > 1) return "it has other hard links";
  if ((st.st_mode & S_IWUSR) == 0) return "it is write-protected";
  // Only root can give a file to another user, and others can set only a group they belong to,
  // hence both tests are skipped for uid 0.
  if (geteuid() != 0 && st.st_uid != geteuid()) return "it belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  if (geteuid() != 0 && !inOurGroups(st.st_gid)) return "its group (gid " + std::to_string(st.st_gid) + ") cannot be kept";
  return {};
}

long long lastLineEnd(int fd, long long start, long long end) {
  char chunk[4096];
  for (long long stop = end; stop > start;) {
    long long from = std::max(start, stop - static_cast<long long>(sizeof chunk));
    std::size_t length = static_cast<std::size_t>(stop - from);
    if (!readFully(fd, chunk, length, from)) return start;
    // The result is the offset just past the newline. With start 100, end 110 and the last newline
    // at byte 104, i stops at 5 and 105 is returned. A failed read gives start, the same as no
    // newline at all.
    for (std::size_t i = length; i > 0; --i)
      if (chunk[i - 1] == '\n') return from + static_cast<long long>(i);
    stop = from;
  }
  return start;
}

bool appendWholeLines(int from, long long start, long long end, int to) {
  // Kept across chunks, so a line that straddles a 64 KiB border still goes out in one call.
  std::string line;
  char chunk[1 << 16];
  for (long long at = start; at < end;) {
    std::size_t want = static_cast<std::size_t>(std::min<long long>(sizeof chunk, end - at));
    if (!readFully(from, chunk, want, at)) return false;
    for (std::size_t i = 0; i < want; ++i) {
      line += chunk[i];
      if (chunk[i] != '\n') continue;
      if (!writeFully(to, line.data(), line.size())) return false;
      line.clear();
    }
    at += static_cast<long long>(want);
  }
  // A last piece without a newline is written as it stands. After a false return the lines written
  // before the failure remain in `to`.
  return line.empty() || writeFully(to, line.data(), line.size());
}
