/*
 * Replaces the whole text of a file, by renaming a synced temporary over it or, where that is
 * unfit or fails, by writing over the old bytes. checkWritable comes first: it resolves the host
 * path and keeps an existing file open for writing. replaceWholeFile then works from that result,
 * closes the descriptor and has the cached directory listings forgotten.
 */
#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/dosfs.h"
#include "platform/file_io.h"

namespace {
// "/a" gives "/", "a" gives "." and "/a/b" gives "/a".
std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A rename is sure to outlast a crash only once its directory is synced. Failure is ignored, as
// the new file is already in place.
void syncDirectory(const std::string& path) {
  int fd = open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The file the name stands for: a symbolic link's target, so that the link
// stays a link.
std::string targetOf(const WriteCheck& check) {
  char resolved[PATH_MAX];
  if (check.existed && realpath(check.host.c_str(), resolved)) return resolved;
  return check.host;
}

bool writeAndSync(int fd, const std::string& text) {
  return writeFully(fd, text.data(), text.size()) && fsync(fd) == 0;
}

// Renaming would leave other names on the old bytes.
bool renameWouldPartLinks(const struct stat& st) { return st.st_nlink > 1; }

// 0 when the temporary is in place of the target, else an errno value.
int replaceByRename(const std::string& target, const struct stat* old, const std::string& text) {
  // Beside the target, because rename cannot cross file systems. O_EXCL refuses a name already
  // taken.
  std::string temporary = target + "." + std::to_string(getpid()) + ".tmp";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  bool ok = true;
  if (old) {
    // Set explicitly, since the umask may have trimmed the mode given to open.
    ok = fchmod(fd, old->st_mode & 07777) == 0;
    struct stat made {};
    if (ok && fstat(fd, &made) == 0 && (made.st_uid != old->st_uid || made.st_gid != old->st_gid))
      ok = fchown(fd, old->st_uid, old->st_gid) == 0;
  }
  // An owner, group or mode that cannot be carried over gives up the rename, and writing in place
  // then keeps them.
  int error = ok ? 0 : EPERM;
  if (ok && !writeAndSync(fd, text)) error = errno ? errno : EIO;
  // Some file systems report a failed write only at close, so this too must stop the rename.
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temporary.c_str());
    return error;
  }
  syncDirectory(target);
  return 0;
}

bool writeInPlace(WriteCheck& check, const std::string& text) {
  int fd = check.fd;
  // With no descriptor from the check, O_EXCL lets this create a file but never open an existing
  // one.
  if (fd < 0) fd = open(check.host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // Written over first, cut after: the file is never shorter than the text.
  bool ok = lseek(fd, 0, SEEK_SET) == 0 && writeFully(fd, text.data(), text.size()) &&
            ftruncate(fd, static_cast<off_t>(text.size())) == 0 && fsync(fd) == 0;
  if (fd != check.fd) close(fd);
  return ok;
}
}  // namespace

WriteCheck checkWritable(const std::string& dosName) {
  WriteCheck check;
  check.host = hostPath(dosName);
  if (check.host.empty() || check.host.back() == '/') {
    check.error = ENOENT;
    return check;
  }
  // Non-blocking: a FIFO under the name must not hold the dialog.
  check.fd = open(check.host.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (check.fd >= 0) {
    check.existed = check.writable = true;
    return check;
  }
  check.error = errno;
  if (check.error != ENOENT) return check;
  // A missing file is tried by making it and removing it again. O_EXCL ensures that the name
  // unlinked below was created here.
  int fd = open(check.host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    check.error = errno;
    return check;
  }
  close(fd);
  unlink(check.host.c_str());
  forgetDirectories();
  check.error = 0;
  check.writable = true;
  return check;
}

bool replaceWholeFile(WriteCheck& check, const std::string& text) {
  struct stat old {};
  bool haveOld = check.fd >= 0 && fstat(check.fd, &old) == 0;
  bool ok = false;
  // A device, or a file with two hard links, is written in place; with no old file, the rename is
  // tried.
  bool byRename = !(haveOld && (!S_ISREG(old.st_mode) || renameWouldPartLinks(old)));
  if (byRename) ok = replaceByRename(targetOf(check), haveOld ? &old : nullptr, text) == 0;
  if (!ok) ok = writeInPlace(check, text);
  dropWriteCheck(check);
  forgetDirectories();
  return ok;
}

void dropWriteCheck(WriteCheck& check) {
  if (check.fd >= 0) close(check.fd);
  // Reset so that a second call closes nothing.
  check.fd = -1;
}
