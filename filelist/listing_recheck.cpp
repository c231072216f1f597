#include "filelist/listing_recheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "filelist/list_format.h"
#include "filelist/pass_state.h"
#include "filelist/listing_backup.h"
#include "filelist/listing_guard.h"
#include "platform/dosfs.h"
#include "platform/file_io.h"

namespace {
constexpr auto HalfLineWait = std::chrono::seconds(2);
constexpr auto HalfLineLook = std::chrono::milliseconds(50);

// Where the lines past `from` end once the last one is whole, or the wait
// is over.
long long wholeLinesEnd(int current, long long from, long long& size) {
  auto deadline = std::chrono::steady_clock::now() + HalfLineWait;
  for (;;) {
    struct stat st {};
    size = fstat(current, &st) == 0 ? st.st_size : from;
    long long end = lastLineEnd(current, from, size);
    if (end == size || std::chrono::steady_clock::now() >= deadline) return end;
    std::this_thread::sleep_for(HalfLineLook);
  }
}


// The new listing under a name of its own beside the listing: a link where
// it can be, else a copy.
bool keepNewListing(Pass& pass, std::string& keptHost) {
  for (int attempt = 1; attempt < 1000; ++attempt) {
    std::string kept = keptListingName(pass.targetHost, attempt);
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(kept, ec))) continue;
    if (link(pass.targetHost.c_str(), kept.c_str()) == 0) {
      keptHost = kept;
      return true;
    }
    int in = open(pass.targetHost.c_str(), O_RDONLY | O_CLOEXEC);
    int out = open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = in >= 0 && out >= 0 && copyFileBytes(in, 0, -1, out) && (fsync(out) == 0 || errno == EINVAL);
    if (out >= 0 && close(out) != 0) ok = false;
    if (in >= 0) close(in);
    if (ok) keptHost = kept;
    else if (out >= 0) unlink(kept.c_str());
    return ok;
  }
  return false;
}

// Where the replaced listing has no name left (it was copied for the
// backup), its bytes as they stand now go back under a temporary name.
bool nameReplacedListing(Pass& pass, int current, std::string& name) {
  name = pass.temporaryHost;
  int out = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) return false;
  bool ok = copyFileBytes(current, 0, -1, out);
  if (ok && fchown(out, pass.listingOwner, pass.listingGroup) != 0)
    (void)!fchown(out, static_cast<uid_t>(-1), pass.listingGroup);
  if (ok) (void)!fchmod(out, pass.listingMode);
  ok = ok && (fsync(out) == 0 || errno == EINVAL);
  if (close(out) != 0) ok = false;
  if (!ok) unlink(name.c_str());
  return ok;
}
}  // namespace

bool hashCarriedBytes(int current, long long from, long long to, uint64_t& hash) {
  return hashFileRange(current, from, to, hash);
}

long long carryLateLines(Pass& pass, int current, long long copied, std::string& leftHalf) {
  long long size = copied;
  long long end = wholeLinesEnd(current, copied, size);
  if (end > copied) {
    int out = open(pass.targetHost.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0) return -1;
    bool ok = appendWholeLines(current, copied, end, out);
    int error = errno;
    if (ok) fsync(out);
    close(out);
    errno = error;
    if (!ok) return -1;
  }
  if (size > end) {
    std::string half(static_cast<std::size_t>(std::min<long long>(size - end, 60)), '\0');
    if (readFully(current, half.data(), half.size(), end)) leftHalf = half;
  }
  return end;
}

ReplacedCheck checkReplacedListing(Pass& pass, int current, long long copied, uint64_t carriedHash) {
  struct stat st {};
  uint64_t beginning = 0, carried = 0;
  if (fstat(current, &st) != 0) return ReplacedCheck::Unreadable;
  // Cut short is an edit, not a read that failed.
  if (st.st_size < copied) return ReplacedCheck::Edited;
  errno = 0;
  if (!hashFileBytes(current, pass.inputEnd, beginning) ||
      !hashFileRange(current, pass.inputEnd, copied, carried))
    return errno == 0 ? ReplacedCheck::Edited : ReplacedCheck::Unreadable;  // an end before the end is a cut
  return beginning == pass.inputHash && carried == carriedHash ? ReplacedCheck::Unchanged : ReplacedCheck::Edited;
}

bool putReplacedListingBack(Pass& pass, int current, std::string& keptHost) {
  if (!keepNewListing(pass, keptHost)) return false;
  // A link of the replaced listing made for the backup is that file itself.
  std::string back = pass.backupTemporaryHost;
  struct stat a {}, b {};
  bool linked = !back.empty() && stat(back.c_str(), &a) == 0 && fstat(current, &b) == 0 && a.st_ino == b.st_ino &&
                a.st_dev == b.st_dev;
  if (!linked && !nameReplacedListing(pass, current, back)) {
    unlink(keptHost.c_str());
    return false;
  }
  bool moved = std::rename(back.c_str(), pass.targetHost.c_str()) == 0;
  if (!moved) unlink(keptHost.c_str());
  if (!moved && !linked) unlink(back.c_str());
  if (linked && moved) pass.backupTemporaryHost.clear();
  dropBackupTemporary(pass);
  forgetDirectories();
  return moved;
}
