/*
 * Takes a new backup from a temporary name to its final one. The temporary's name in the pass is
 * the shared state: it is empty while there is none, makeBackupTemporary sets it, renewBackupCopy
 * may change the file under it, and putBackupInPlace or dropBackupTemporary clears it.
 * separateLinkedBackup comes before a new backup is made, and backupRefusal only looks.
 */
#include "filelist/listing_backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "filelist/list_format.h"
#include "filelist/pass_state.h"
#include "platform/dosfs.h"
#include "platform/file_io.h"

namespace {
std::string directoryOf(const std::string& host) {
  std::size_t slash = host.rfind('/');
  return slash == std::string::npos ? "." : host.substr(0, slash == 0 ? 1 : slash);
}


// Where the file system has no hard links, or the listing is a symbolic
// link (a link to a link would follow the target, not keep its bytes).
bool copyToTemporary(Pass& pass, int current, const std::string& name) {
  // Fails when the name is taken, even by a link. The copy stays private to its owner until the
  // bytes are in, then gets the listing's mode.
  int to = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (to < 0) return false;
  bool ok = copyFileBytes(current, 0, -1, to);
  if (ok) (void)!fchmod(to, pass.listingMode);
  // EINVAL means that this kind of file cannot be synced, which does not count as a failed copy.
  ok = ok && (fsync(to) == 0 || errno == EINVAL);
  // Saved because close and unlink may overwrite it before the caller reports why no backup was
  // made.
  int error = errno;
  if (close(to) != 0) ok = false;
  if (!ok) unlink(name.c_str());
  errno = error;
  return ok;
}
}  // namespace

bool separateLinkedBackup(Pass& pass, const struct stat& listing) {
  struct stat backup {};
  // Inode numbers are unique only within one device, so both are compared; lstat keeps a symbolic
  // link from passing for the listing.
  if (pass.backupHost.empty() || lstat(pass.backupHost.c_str(), &backup) != 0 || !S_ISREG(backup.st_mode) ||
      backup.st_dev != listing.st_dev || backup.st_ino != listing.st_ino)
    return false;
  bool gone = unlink(pass.backupHost.c_str()) == 0;
  forgetDirectories();
  return gone;
}

// A missing backup is no refusal. The backup's own mode is not asked, since replacing a name takes
// rights on its directory.
std::string backupRefusal(Pass& pass) {
  struct stat st {};
  if (lstat(pass.backupHost.c_str(), &st) != 0) return errno == ENOENT ? std::string() : "it cannot be looked at";
  if (S_ISDIR(st.st_mode)) return "it is a directory";
  if (access(directoryOf(pass.backupHost).c_str(), W_OK | X_OK) != 0) return "its directory cannot be written";
  return {};
}

bool makeBackupTemporary(Pass& pass, int current) {
  pass.backupTemporaryHost = temporaryListingName(pass.backupHost);
  // Both the link and the exclusive create below fail on a name that exists.
  unlink(pass.backupTemporaryHost.c_str());  // this run's own name
  bool made = (!pass.listingIsLink &&
               link(pass.targetHost.c_str(), pass.backupTemporaryHost.c_str()) == 0) ||
              copyToTemporary(pass, current, pass.backupTemporaryHost);
  forgetDirectories();
  if (!made) pass.backupTemporaryHost.clear();
  return made;
}

bool renewBackupCopy(Pass& pass, int current) {
  struct stat now {}, replaced {};
  const std::string& name = pass.backupTemporaryHost;
  if (name.empty() || fstat(current, &replaced) != 0) return false;
  // A link shares the listing's bytes, so a later edit is in it already.
  if (stat(name.c_str(), &now) == 0 && now.st_ino == replaced.st_ino && now.st_dev == replaced.st_dev) return true;
  // Made under the listing's temporary name, free again after the rename,
  // so that the first copy stays until the second is whole.
  const std::string& fresh = pass.temporaryHost;
  bool made = copyToTemporary(pass, current, fresh) && std::rename(fresh.c_str(), name.c_str()) == 0;
  if (!made) unlink(fresh.c_str());
  forgetDirectories();
  return made;
}

bool putBackupInPlace(Pass& pass) {
  if (pass.backupTemporaryHost.empty()) return false;
  bool moved = std::rename(pass.backupTemporaryHost.c_str(), pass.backupHost.c_str()) == 0;
  forgetDirectories();
  if (!moved) dropBackupTemporary(pass);
  pass.backupTemporaryHost.clear();
  return moved;
}

// Does nothing without a temporary, so abandonPass can call it at whatever point a pass ends.
void dropBackupTemporary(Pass& pass) {
  if (pass.backupTemporaryHost.empty()) return;
  unlink(pass.backupTemporaryHost.c_str());
  forgetDirectories();
  pass.backupTemporaryHost.clear();
}
