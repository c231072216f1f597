// The pass's commit: the new listing written beside the old one, checked
// against what the board did meanwhile, and put in its place in one rename.
#include "filelist/area_pass.h"
#include "filelist/pass_parts.h"
#include "filelist/entry_step.h"
#include "filelist/list_format.h"
#include "filelist/pass_state.h"
#include "filelist/new_files.h"
#include "filelist/pass.h"
#include "filelist/pass_operator.h"
#include "filelist/listing_guard.h"
#include "filelist/listing_history.h"
#include "filelist/pass_note.h"
#include "filelist/listing_backup.h"
#include "filelist/restore_carry.h"
#include "filelist/listing_recheck.h"
#include "filelist/late_edit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "config/config.h"
#include "areas/area_file.h"
#include "console/console.h"
#include "areas/screen_fields.h"
#include "description/buffer.h"
#include "description/extract.h"
#include "platform/file_io.h"
#include "platform/dosfs.h"
#include "platform/file_attributes.h"
#include "platform/run_lock.h"
#include "platform/signals.h"

namespace {
constexpr std::size_t ListingBufferSize = 1 << 16;
}  // namespace

void setFailure(Pass& pass, PassNote note, const std::string& name) {
  pass.result.note = note;
  pass.result.noteName = name;
}

namespace {
bool existsOnDisk(const std::string& host) {
  std::error_code ec;
  return !host.empty() && std::filesystem::exists(std::filesystem::symlink_status(host, ec));
}

// The DOS name of a file written beside the listing.
std::string besideListing(Pass& pass, const std::string& hostName) {
  const std::string& dos = pass.listingName;
  std::size_t cut = dos.find_last_of("\\/:");
  std::size_t slash = hostName.rfind('/');
  return dos.substr(0, cut == std::string::npos ? 0 : cut + 1) +
         hostName.substr(slash == std::string::npos ? 0 : slash + 1);
}

void syncDirectoryOf(const std::string& hostName) {
  std::size_t slash = hostName.rfind('/');
  std::string dir = slash == std::string::npos ? "." : hostName.substr(0, slash == 0 ? 1 : slash);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

// The listing in hand before anything is written: its length, the hash of
// its bytes, its owner and mode.
bool openListing(Pass& pass) {
  FILE* f = std::fopen(pass.targetHost.c_str(), "rbe");
  if (!f) return false;
  struct stat st {};
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(f);
    return false;
  }
  pass.backupFile = f;
  pass.inputEnd = static_cast<long long>(st.st_size);
  pass.listingOwner = st.st_uid;
  pass.listingGroup = st.st_gid;
  pass.listingMode = st.st_mode & 07777;
  if (!hashFileBytes(fileno(f), pass.inputEnd, pass.inputHash)) {
    closeListingFiles(pass);
    return false;
  }
  // glibc takes a size only with a buffer of the caller's.
  pass.readBuffer.resize(ListingBufferSize);
  std::setvbuf(f, pass.readBuffer.data(), _IOFBF, ListingBufferSize);
  return true;
}

// Whether the backup and the temporary beside the listing are made when the
// pass begins; else the new listing is held off the board until its end.
bool writesFromStart(Pass& pass) { return !pass.request.dryRun && !pass.request.leaveEqualListing; }

namespace {
bool createTemporaryBeside(Pass& pass);
}  // namespace

std::string directoryOf(const std::string& hostName) {
  std::size_t slash = hostName.rfind('/');
  return slash == std::string::npos ? "." : hostName.substr(0, slash == 0 ? 1 : slash);
}

namespace {
// A new listing held off the board until the pass knows it differs: a file
// without a name beside the listing where the file system makes one (it
// vanishes with the process, and takes a name without a copy), else one in
// the temporary directory.
FILE* heldListingFile(Pass& pass) {
  int fd = open(directoryOf(pass.targetHost).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  FILE* held = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
  if (fd >= 0 && !held) close(fd);
  if (!held) return temporaryFile();
  pass.writeBuffer.resize(ListingBufferSize);
  std::setvbuf(held, pass.writeBuffer.data(), _IOFBF, ListingBufferSize);
  return held;
}
}  // namespace

bool createTemporaryListing(Pass& pass) {
  if (!writesFromStart(pass)) {  // nothing is written on the board, or not yet
    pass.newListing = pass.request.dryRun ? temporaryFile() : heldListingFile(pass);
    return pass.newListing != nullptr;
  }
  return createTemporaryBeside(pass);
}

namespace {
// The held listing under the temporary's name: linked where it was made
// beside the listing, else copied there.
bool nameHeldListing(Pass& pass) {
  FILE* held = pass.newListing;
  std::string self = "/proc/self/fd/" + std::to_string(fileno(held));
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, pass.temporaryHost.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    forgetDirectories();
    return true;
  }
  // Closed first: the temporary's stream takes the same buffer.
  pass.newListing = nullptr;
  int from = fcntl(fileno(held), F_DUPFD_CLOEXEC, 0);
  std::fclose(held);
  struct stat st {};
  bool copied = from >= 0 && fstat(from, &st) == 0 && createTemporaryBeside(pass) &&
                copyFileBytes(from, 0, st.st_size, fileno(pass.newListing));
  if (from >= 0) close(from);
  return copied;
}

bool createTemporaryBeside(Pass& pass) {
  int fd = open(pass.temporaryHost.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    forgetDirectories();
    return false;
  }
  noteOwnName(pass.temporaryHost);
  pass.newListing = fdopen(fd, "wb");
  if (!pass.newListing) {
    close(fd);
    unlink(pass.temporaryHost.c_str());
    forgetDirectories();
    return false;
  }
  pass.writeBuffer.resize(ListingBufferSize);
  std::setvbuf(pass.newListing, pass.writeBuffer.data(), _IOFBF, ListingBufferSize);
  return true;
}

bool listingWritten(Pass& pass) {
  if (!pass.writeFailed && std::fflush(pass.newListing) != 0) pass.writeFailed = true;
  if (std::ferror(pass.newListing)) pass.writeFailed = true;
  return !pass.writeFailed;
}
}  // namespace

// A write failed: the new listing goes, and the listing, never touched, is
// exactly as it was before the pass.
PassEnd abandonPass(Pass& pass) {
  dropBackupTemporary(pass);
  closeListingFiles(pass);
  if (!pass.request.dryRun) unlink(pass.temporaryHost.c_str());
  forgetDirectories();
  pass.pendingFrom = -1;
  pass.writeFailed = false;
  pass.result.replaceFailed = true;
  return PassEnd::LeftUnchanged;
}

namespace {
// Copies what the listing holds past `from` to the new listing; the end
// reached, or -1 when the listing is no longer the one the pass read.
long long carryOverAppended(Pass& pass, int current, long long from) {
  struct stat st {};
  if (fstat(current, &st) != 0 || st.st_size < from) return -1;
  // A line the board is still writing is left for the late carry-over.
  long long end = lastLineEnd(current, from, st.st_size);
  char chunk[1 << 16];
  long long at = from;
  while (at < end) {
    std::size_t want = static_cast<std::size_t>(std::min<long long>(sizeof chunk, end - at));
    if (!readFully(current, chunk, want, at)) return -1;
    writeListingBytes(pass, chunk, want);
    at += static_cast<long long>(want);
  }
  return at;
}

// Every byte the pass worked through is still where it was.
bool sameBeginning(Pass& pass, int current) {
  uint64_t hash = 0;
  return hashFileBytes(current, pass.inputEnd, hash) && hash == pass.inputHash;
}

// The new listing made durable and given the old one's owner and mode.
bool sealNewListing(Pass& pass) {
  FILE* out = pass.newListing;
  pass.newListing = nullptr;
  int fd = fileno(out);
  bool ok = !pass.writeFailed && std::fflush(out) == 0 && !std::ferror(out);
  // Without the right to give it away, the file stays ours: the board's
  // group and mode still apply where they can.
  if (ok && fchown(fd, pass.listingOwner, pass.listingGroup) != 0)
    (void)!fchown(fd, static_cast<uid_t>(-1), pass.listingGroup);
  if (ok) (void)!fchmod(fd, pass.listingMode);
  if (ok && pass.backupFile) (void)copyExtendedAttributes(fileno(pass.backupFile), fd);
  ok = ok && (fsync(fd) == 0 || errno == EINVAL);
  if (std::fclose(out) != 0) ok = false;
  return ok;
}

PassEnd keepAside(Pass& pass) {
  if (!sealNewListing(pass)) return abandonPass(pass);
  for (int attempt = 1; attempt < 1000; ++attempt) {
    std::string kept = keptListingName(pass.targetHost, attempt);
    if (existsOnDisk(kept)) continue;
    if (std::rename(pass.temporaryHost.c_str(), kept.c_str()) != 0) break;
    syncDirectoryOf(kept);
    forgetDirectories();
    pass.result.keptAsName = besideListing(pass, kept);
    closeListingFiles(pass);
    pass.pendingFrom = -1;
    pass.result.replaceFailed = true;
    return PassEnd::KeptAside;
  }
  return abandonPass(pass);
}

// A dry run ends with nothing on the board: the caller's sink saw every
// line as it was written.
PassEnd keepDryRunListing(Pass& pass) {
  closeListingFiles(pass);
  pass.pendingFrom = -1;
  return PassEnd::Replaced;
}

// Whether two open files hold the same bytes.
bool sameFileBytes(int a, int b) {
  struct stat sa {}, sb {};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0 || sa.st_size != sb.st_size) return false;
  char ca[1 << 15], cb[1 << 15];
  for (long long at = 0; at < sa.st_size;) {
    std::size_t want = static_cast<std::size_t>(std::min<long long>(sizeof ca, sa.st_size - at));
    if (!readFully(a, ca, want, at) || !readFully(b, cb, want, at) || std::memcmp(ca, cb, want) != 0) return false;
    at += static_cast<long long>(want);
  }
  return true;
}

// The new listing held off the board, at the pass's end: when it is the
// listing byte for byte, nothing is written (no backup, no temporary, no
// rename); else the backup is made and the new listing named beside the
// listing, where the commit takes it on. True when that settled the end.
bool heldListingSettled(Pass& pass, PassEnd& end) {
  FILE* held = pass.newListing;
  int current = open(pass.targetHost.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  bool equal = current >= 0 && sameFileBytes(fileno(held), current);
  bool listingAsRead = current >= 0 && sameBeginning(pass, current);
  if (current >= 0) close(current);
  if (equal) {
    closeListingFiles(pass);
    pass.pendingFrom = -1;
    pass.result.nothingWritten = true;
    end = PassEnd::Replaced;
    return true;
  }
  // The backup is made at the rename, once every refusal is behind.
  (void)listingAsRead;
  if (nameHeldListing(pass)) return false;
  end = abandonPass(pass);
  return true;
}

// Whether the new listing, still under its temporary name, holds the bytes
// of the one it replaces.
bool replacedBySameBytes(Pass& pass, int replaced) {
  int now = open(pass.temporaryHost.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  bool same = now >= 0 && sameFileBytes(replaced, now);
  if (now >= 0) close(now);
  return same;
}
}  // namespace

std::string passHistoryFolder(Pass& pass) { return historyFolderFor(pass.request.historyDirectory, pass.targetHost); }

namespace {
// The listing a pass replaces joins the area's history before the rename:
// from the new backup where there is one (a link costs no copy), else from
// the listing itself; not when the pass gives it back byte for byte (a
// generation like the one before is none). The generation's name, empty
// when none was made.
std::string keepReplacedListing(Pass& pass, int replaced) {
  if (pass.request.historyDirectory.empty() || replacedBySameBytes(pass, replaced)) return {};
  const std::string& from = pass.backupTemporaryHost;
  int fd = from.empty() ? -1 : open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  std::string error, name, folder = passHistoryFolder(pass);
  int source = fd >= 0 ? fd : replaced;
  if (folder.empty()) error = pass.targetHost + ": its directory cannot be looked at: " + std::strerror(errno);
  else if (fstat(source, &st) != 0) error = std::strerror(errno);
  else if (keepInHistory(source, st.st_size, folder, pass.listingHost, from, error, name))
    (void)noteReplacedBy(name, passReplacedBy(pass));  // the counts are final: every entry is behind
  pass.result.historyError = error;
  if (fd >= 0) close(fd);
  return name;
}

// The hash of the backup about to take its place, for --restore to check.
void recordNewBackup(Pass& pass) {
  if (pass.request.historyDirectory.empty() || pass.backupTemporaryHost.empty()) return;
  int fd = open(pass.backupTemporaryHost.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  uint64_t hash = 0;
  if (fd >= 0 && fstat(fd, &st) == 0 && hashRecordedBytes(fd, st.st_size, hash))
    recordBackupHash(passHistoryFolder(pass), hash, st.st_size);
  if (fd >= 0) close(fd);
}

PassEnd backupNotMade(Pass& pass, int current) {
  int error = errno;
  close(current);
  setFailure(pass, PassNote::BackupNotMade, pass.backupName);
  pass.result.refusal = "not processed: backup " + pass.backupName + " cannot be made: " + std::strerror(error);
  return abandonPass(pass);
}

// An edit the board made in place between the check and the rename: the
// replaced listing, edit and all, goes back, and the new one is kept aside.
PassEnd editFoundAfterRename(Pass& pass, int current, const std::string& generation) {
  std::string kept;
  bool back = putReplacedListingBack(pass, current, kept);
  close(current);
  if (!back) {
    // The new listing stays; the board's edit is in the backup, and said.
    pass.result.lateNote = "the board changed the listing as it was replaced; its edit is in " + pass.backupName;
    if (pass.rotateBackup && putBackupInPlace(pass)) syncDirectoryOf(pass.backupHost);
    closeListingFiles(pass);
    pass.pendingFrom = -1;
    pass.result.replaceFailed = true;
    return PassEnd::Replaced;
  }
  syncDirectoryOf(pass.targetHost);
  dropGeneration(generation);
  pass.result.keptAsName = besideListing(pass, kept);
  closeListingFiles(pass);
  pass.pendingFrom = -1;
  pass.result.replaceFailed = true;
  return PassEnd::KeptAside;
}

// A generation copied from the replaced listing before the board's edit
// is made again from the listing as it is now.
void renewGeneration(Pass& pass, int current, std::string& generation) {
  struct stat kept {}, replaced {};
  if (generation.empty() || fstat(current, &replaced) != 0) return;
  if (stat(generation.c_str(), &kept) == 0 && kept.st_ino == replaced.st_ino && kept.st_dev == replaced.st_dev) return;
  dropGeneration(generation);
  generation = keepReplacedListing(pass, current);
}

// The board's edit inside one entry the pass kept byte for byte, carried
// into the new listing in one more round; the backup and the history keep
// the replaced listing with the edit. Else the edit is kept apart, and the
// commit ends there; nothing when it goes on as without an edit.
std::optional<PassEnd> settleLateEdit(Pass& pass, int current, long long lateEnd, std::string& generation, std::string& half) {
  KeptStretch edited;
  if (carryEditedStretch(pass, current, lateEnd, edited) != LateRound::Carried) return editFoundAfterRename(pass, current, generation);
  half.clear();  // the round carried every line whole, that one too
  if (pass.rotateBackup) (void)renewBackupCopy(pass, current);
  renewGeneration(pass, current, generation);
  std::string carried = "the board's edit of " + stretchName(current, edited) + " carried into the new listing";
  bool alone = pass.result.lateNote.empty();
  pass.result.lateNote = alone ? carried : pass.result.lateNote + "; " + carried;
  pass.result.lateEditCarried = alone;
  return std::nullopt;
}

// The new listing stays: the new backup takes the old one's place, and the
// pass lets go of both listings.
PassEnd keepReplacement(Pass& pass, int current, const std::string& generation) {
  if (!generation.empty() && existsOnDisk(generation)) pass.result.historyKept = generation;
  recordNewBackup(pass);
  if (pass.rotateBackup && putBackupInPlace(pass)) syncDirectoryOf(pass.backupHost);
  close(current);
  closeListingFiles(pass);
  pass.pendingFrom = -1;
  return PassEnd::Replaced;
}

// The replaced listing cannot be read again: nothing tells whether the
// board edited it, so the new listing stays and the note says where the
// replaced one is.
PassEnd recheckNotRead(Pass& pass, int current, const std::string& generation) {
  std::string why = std::strerror(errno);
  struct stat backup {}, replaced {};
  const std::string& name = pass.backupTemporaryHost;
  bool linked = !name.empty() && stat(name.c_str(), &backup) == 0 && fstat(current, &replaced) == 0 &&
                backup.st_ino == replaced.st_ino && backup.st_dev == replaced.st_dev;
  pass.result.lateNote = "the replaced listing could not be read again after the rename (" + why + "); " +
                              (linked ? "it is kept whole as " + pass.backupName
                                      : "an edit the board made meanwhile may be missing from " + pass.backupName);
  pass.result.replaceFailed = true;
  return keepReplacement(pass, current, generation);
}

// A half line the board was still writing stays in the backup, named.
void noteUnfinishedLine(Pass& pass, const std::string& half) {
  if (half.empty()) return;
  char token[FileNameMax + 1];
  upperFirstToken(half.data(), half.size(), token);
  std::string note = std::string("unfinished line ") + token + " left in " + pass.backupName;
  if (!pass.result.lateNote.empty()) note = pass.result.lateNote + "; " + note;
  pass.result.lateNote = note;
  pass.result.lateEditCarried = false;
  pass.result.replaceFailed = true;
}

// After the rename: the board's late lines, then its bytes checked again.
PassEnd finishAfterRename(Pass& pass, int current, long long copied, uint64_t carriedHash, std::string generation) {
  syncDirectoryOf(pass.targetHost);
  std::string half;
  long long lateEnd = carryLateLines(pass, current, copied, half);
  if (lateEnd < 0) {
    // The lines are whole in the backup; the next pass finds them missing.
    pass.result.lateNote = std::string("lines the board added as the listing was replaced are left in ") +
                                pass.backupName + ": " + std::strerror(errno);
    pass.result.replaceFailed = true;
    lateEnd = copied;
  }
  ReplacedCheck check = checkReplacedListing(pass, current, copied, carriedHash);
  if (check == ReplacedCheck::Unreadable) return recheckNotRead(pass, current, generation);
  if (check == ReplacedCheck::Edited)
    if (std::optional<PassEnd> end = settleLateEdit(pass, current, lateEnd, generation, half)) return *end;
  noteUnfinishedLine(pass, half);
  // Under --keep 0 the replaced listing stays in the history until here.
  if (!generation.empty()) pruneHistory(passHistoryFolder(pass), pass.request.historyKeep);
  return keepReplacement(pass, current, generation);
}

// The new listing takes the old one's place; the old one stays under the
// new backup's name and joins the history first, so a kill at any moment
// leaves it somewhere.
PassEnd replaceListing(Pass& pass, int current, long long copied) {
  uint64_t carriedHash = 0;
  if (!hashCarriedBytes(current, pass.inputEnd, copied, carriedHash)) {
    close(current);
    return abandonPass(pass);
  }
  // An older version's linked pair a held pass left for now goes first.
  struct stat listing {};
  if (fstat(current, &listing) == 0) separateLinkedBackup(pass, listing);
  if (pass.rotateBackup && !makeBackupTemporary(pass, current)) return backupNotMade(pass, current);
  std::string generation = keepReplacedListing(pass, current);
  bool renamed = std::rename(pass.temporaryHost.c_str(), pass.targetHost.c_str()) == 0;
  forgetDirectories();
  if (!renamed) {
    dropBackupTemporary(pass);
    dropGeneration(generation);
    close(current);
    return abandonPass(pass);
  }
  return finishAfterRename(pass, current, copied, carriedHash, generation);
}

// An area's first listing takes its name in one step, and never over a
// listing that came meanwhile; a pass that added nothing makes none.
PassEnd commitFirstListing(Pass& pass) {
  if (pass.bytesWritten == 0) {
    closeListingFiles(pass);
    if (writesFromStart(pass)) unlink(pass.temporaryHost.c_str());
    pass.pendingFrom = -1;
    pass.result.nothingWritten = true;
    return PassEnd::Replaced;
  }
  if (!writesFromStart(pass) && !nameHeldListing(pass)) return abandonPass(pass);
  if (existsOnDisk(pass.targetHost)) return keepAside(pass);
  if (!sealNewListing(pass)) return abandonPass(pass);
  int placed = renameat2(AT_FDCWD, pass.temporaryHost.c_str(), AT_FDCWD, pass.targetHost.c_str(), RENAME_NOREPLACE);
  // File systems without that rename: a link fails as well on a name that is taken.
  if (placed != 0 && errno == EINVAL && link(pass.temporaryHost.c_str(), pass.targetHost.c_str()) == 0) {
    unlink(pass.temporaryHost.c_str());
    placed = 0;
  }
  forgetDirectories();
  if (placed != 0) return abandonPass(pass);
  syncDirectoryOf(pass.targetHost);
  closeListingFiles(pass);
  pass.pendingFrom = -1;
  return PassEnd::Replaced;
}

// A held listing that differs meets its refusals now, before the old backup
// is touched; false after the message rows say why.
bool backupReplaceable(Pass& pass) {
  std::string why = pass.rotateBackup ? backupRefusal(pass) : std::string();
  if (why.empty()) return true;
  setFailure(pass, PassNote::OldBackupStays, pass.backupName);
  pass.result.refusal = "not processed: old backup " + pass.backupName + " cannot be deleted: " + why;
  return false;
}

// The listing cannot be opened again to be replaced (descriptors ran out,
// say): that tells nothing of a change, so it stays as it is.
PassEnd listingNotReopened(Pass& pass) {
  int error = errno;
  setFailure(pass, PassNote::OpenFailed, pass.listingName);
  pass.result.refusal = "not processed: listing " + pass.listingName +
                             " cannot be opened again to replace it: " + std::strerror(error);
  return abandonPass(pass);
}
}  // namespace

// The new listing is complete: the board's appends are carried over, and it
// takes the listing's place in one rename.
PassEnd commitNewListing(Pass& pass) {
  if (!listingWritten(pass)) return abandonPass(pass);
  if (!passOperator(pass).mayCommit(pass.result.refusal)) return abandonPass(pass);
  if (pass.request.dryRun) return keepDryRunListing(pass);
  if (pass.listingNew) return commitFirstListing(pass);
  PassEnd settled;
  if (!writesFromStart(pass) && heldListingSettled(pass, settled)) return settled;
  if (!writesFromStart(pass) && !backupReplaceable(pass)) return abandonPass(pass);
  int current = open(pass.targetHost.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (current < 0 && errno != ENOENT) return listingNotReopened(pass);
  long long copied = current >= 0 && sameBeginning(pass, current) ? carryOverAppended(pass, current, pass.inputEnd) : -1;
  if (copied < 0) {
    if (current >= 0) close(current);
    return keepAside(pass);
  }
  if (!sealNewListing(pass)) {
    close(current);
    return abandonPass(pass);
  }
  return replaceListing(pass, current, copied);
}
