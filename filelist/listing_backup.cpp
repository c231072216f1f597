#include "filelist/listing_backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "filelist/list_format.h"
#include "filelist/list_state.h"
#include "platform/dosfs.h"
#include "platform/file_io.h"

namespace {
std::string directoryOf(const std::string& host) {
  std::size_t slash = host.rfind('/');
  return slash == std::string::npos ? "." : host.substr(0, slash == 0 ? 1 : slash);
}


// Where the file system has no hard links, or the listing is a symbolic
// link (a link to a link would follow the target, not keep its bytes).
bool copyToTemporary(int current, const std::string& name) {
  int to = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (to < 0) return false;
  bool ok = copyFileBytes(current, 0, -1, to);
  if (ok) (void)!fchmod(to, listState.listingMode);
  ok = ok && (fsync(to) == 0 || errno == EINVAL);
  int error = errno;
  if (close(to) != 0) ok = false;
  if (!ok) unlink(name.c_str());
  errno = error;
  return ok;
}
}  // namespace

bool separateLinkedBackup(const struct stat& listing) {
  struct stat backup {};
  if (listState.backupHost.empty() || lstat(listState.backupHost.c_str(), &backup) != 0 || !S_ISREG(backup.st_mode) ||
      backup.st_dev != listing.st_dev || backup.st_ino != listing.st_ino)
    return false;
  bool gone = unlink(listState.backupHost.c_str()) == 0;
  forgetDirectories();
  return gone;
}

std::string backupRefusal() {
  struct stat st {};
  if (lstat(listState.backupHost.c_str(), &st) != 0) return errno == ENOENT ? std::string() : "it cannot be looked at";
  if (S_ISDIR(st.st_mode)) return "it is a directory";
  if (access(directoryOf(listState.backupHost).c_str(), W_OK | X_OK) != 0) return "its directory cannot be written";
  return {};
}

bool makeBackupTemporary(int current) {
  listState.backupTemporaryHost = temporaryListingName(listState.backupHost);
  unlink(listState.backupTemporaryHost.c_str());  // this run's own name
  bool made = (!listState.listingIsLink &&
               link(listState.targetHost.c_str(), listState.backupTemporaryHost.c_str()) == 0) ||
              copyToTemporary(current, listState.backupTemporaryHost);
  forgetDirectories();
  if (!made) listState.backupTemporaryHost.clear();
  return made;
}

bool renewBackupCopy(int current) {
  struct stat now {}, replaced {};
  const std::string& name = listState.backupTemporaryHost;
  if (name.empty() || fstat(current, &replaced) != 0) return false;
  if (stat(name.c_str(), &now) == 0 && now.st_ino == replaced.st_ino && now.st_dev == replaced.st_dev) return true;
  // Made under the listing's temporary name, free again after the rename,
  // so that the first copy stays until the second is whole.
  const std::string& fresh = listState.temporaryHost;
  bool made = copyToTemporary(current, fresh) && std::rename(fresh.c_str(), name.c_str()) == 0;
  if (!made) unlink(fresh.c_str());
  forgetDirectories();
  return made;
}

bool putBackupInPlace() {
  if (listState.backupTemporaryHost.empty()) return false;
  bool moved = std::rename(listState.backupTemporaryHost.c_str(), listState.backupHost.c_str()) == 0;
  forgetDirectories();
  if (!moved) dropBackupTemporary();
  listState.backupTemporaryHost.clear();
  return moved;
}

void dropBackupTemporary() {
  if (listState.backupTemporaryHost.empty()) return;
  unlink(listState.backupTemporaryHost.c_str());
  forgetDirectories();
  listState.backupTemporaryHost.clear();
}
