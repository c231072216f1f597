// The pass's commit: the new listing written beside the old one, checked
// against what the board did meanwhile, and put in its place in one rename.
#include "filelist/area_pass.h"
#include "filelist/pass_parts.h"
#include "filelist/entry_step.h"
#include "filelist/list_format.h"
#include "filelist/list_state.h"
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

void setFailure(const char* first, const std::string& second) {
  listState.result.message = PassMessage{-1, first, second};
}

namespace {
bool existsOnDisk(const std::string& host) {
  std::error_code ec;
  return !host.empty() && std::filesystem::exists(std::filesystem::symlink_status(host, ec));
}

// The DOS name of a file written beside the listing.
std::string besideListing(const std::string& hostName) {
  const std::string& dos = listState.listingName;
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
bool openListing() {
  FILE* f = std::fopen(listState.targetHost.c_str(), "rbe");
  if (!f) return false;
  struct stat st {};
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(f);
    return false;
  }
  listState.backupFile = f;
  listState.inputEnd = static_cast<long long>(st.st_size);
  listState.listingOwner = st.st_uid;
  listState.listingGroup = st.st_gid;
  listState.listingMode = st.st_mode & 07777;
  if (!hashFileBytes(fileno(f), listState.inputEnd, listState.inputHash)) {
    closeListingFiles();
    return false;
  }
  // glibc takes a size only with a buffer of the caller's.
  listState.readBuffer.resize(ListingBufferSize);
  std::setvbuf(f, listState.readBuffer.data(), _IOFBF, ListingBufferSize);
  return true;
}

// Whether the backup and the temporary beside the listing are made when the
// pass begins; else the new listing is held off the board until its end.
bool writesFromStart() { return !listState.request.dryRun && !listState.request.leaveEqualListing; }

namespace {
bool createTemporaryBeside();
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
FILE* heldListingFile() {
  int fd = open(directoryOf(listState.targetHost).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  FILE* held = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
  if (fd >= 0 && !held) close(fd);
  if (!held) return temporaryFile();
  listState.writeBuffer.resize(ListingBufferSize);
  std::setvbuf(held, listState.writeBuffer.data(), _IOFBF, ListingBufferSize);
  return held;
}
}  // namespace

bool createTemporaryListing() {
  if (!writesFromStart()) {  // nothing is written on the board, or not yet
    listState.newListing = listState.request.dryRun ? temporaryFile() : heldListingFile();
    return listState.newListing != nullptr;
  }
  return createTemporaryBeside();
}

namespace {
// The held listing under the temporary's name: linked where it was made
// beside the listing, else copied there.
bool nameHeldListing() {
  FILE* held = listState.newListing;
  std::string self = "/proc/self/fd/" + std::to_string(fileno(held));
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, listState.temporaryHost.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    forgetDirectories();
    return true;
  }
  // Closed first: the temporary's stream takes the same buffer.
  listState.newListing = nullptr;
  int from = fcntl(fileno(held), F_DUPFD_CLOEXEC, 0);
  std::fclose(held);
  struct stat st {};
  bool copied = from >= 0 && fstat(from, &st) == 0 && createTemporaryBeside() &&
                copyFileBytes(from, 0, st.st_size, fileno(listState.newListing));
  if (from >= 0) close(from);
  return copied;
}

bool createTemporaryBeside() {
  int fd = open(listState.temporaryHost.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    forgetDirectories();
    return false;
  }
  noteOwnName(listState.temporaryHost);
  listState.newListing = fdopen(fd, "wb");
  if (!listState.newListing) {
    close(fd);
    unlink(listState.temporaryHost.c_str());
    forgetDirectories();
    return false;
  }
  listState.writeBuffer.resize(ListingBufferSize);
  std::setvbuf(listState.newListing, listState.writeBuffer.data(), _IOFBF, ListingBufferSize);
  return true;
}

bool listingWritten() {
  if (!listState.writeFailed && std::fflush(listState.newListing) != 0) listState.writeFailed = true;
  if (std::ferror(listState.newListing)) listState.writeFailed = true;
  return !listState.writeFailed;
}
}  // namespace

// A write failed: the new listing goes, and the listing, never touched, is
// exactly as it was before the pass.
PassEnd abandonPass() {
  dropBackupTemporary();
  closeListingFiles();
  if (!listState.request.dryRun) unlink(listState.temporaryHost.c_str());
  forgetDirectories();
  listState.pendingFrom = -1;
  listState.writeFailed = false;
  listState.run.runFailed = true;
  return PassEnd::LeftUnchanged;
}

namespace {
// Copies what the listing holds past `from` to the new listing; the end
// reached, or -1 when the listing is no longer the one the pass read.
long long carryOverAppended(int current, long long from) {
  struct stat st {};
  if (fstat(current, &st) != 0 || st.st_size < from) return -1;
  // A line the board is still writing is left for the late carry-over.
  long long end = lastLineEnd(current, from, st.st_size);
  char chunk[1 << 16];
  long long at = from;
  while (at < end) {
    std::size_t want = static_cast<std::size_t>(std::min<long long>(sizeof chunk, end - at));
    if (!readFully(current, chunk, want, at)) return -1;
    writeListingBytes(chunk, want);
    at += static_cast<long long>(want);
  }
  return at;
}

// Every byte the pass worked through is still where it was.
bool sameBeginning(int current) {
  uint64_t hash = 0;
  return hashFileBytes(current, listState.inputEnd, hash) && hash == listState.inputHash;
}

// The new listing made durable and given the old one's owner and mode.
bool sealNewListing() {
  FILE* out = listState.newListing;
  listState.newListing = nullptr;
  int fd = fileno(out);
  bool ok = !listState.writeFailed && std::fflush(out) == 0 && !std::ferror(out);
  // Without the right to give it away, the file stays ours: the board's
  // group and mode still apply where they can.
  if (ok && fchown(fd, listState.listingOwner, listState.listingGroup) != 0)
    (void)!fchown(fd, static_cast<uid_t>(-1), listState.listingGroup);
  if (ok) (void)!fchmod(fd, listState.listingMode);
  if (ok && listState.backupFile) (void)copyExtendedAttributes(fileno(listState.backupFile), fd);
  ok = ok && (fsync(fd) == 0 || errno == EINVAL);
  if (std::fclose(out) != 0) ok = false;
  return ok;
}

PassEnd keepAside() {
  if (!sealNewListing()) return abandonPass();
  for (int attempt = 1; attempt < 1000; ++attempt) {
    std::string kept = keptListingName(listState.targetHost, attempt);
    if (existsOnDisk(kept)) continue;
    if (std::rename(listState.temporaryHost.c_str(), kept.c_str()) != 0) break;
    syncDirectoryOf(kept);
    forgetDirectories();
    listState.result.keptAsName = besideListing(kept);
    closeListingFiles();
    listState.pendingFrom = -1;
    listState.run.runFailed = true;
    return PassEnd::KeptAside;
  }
  return abandonPass();
}

// A dry run ends with nothing on the board: the caller's sink saw every
// line as it was written.
PassEnd keepDryRunListing() {
  closeListingFiles();
  listState.pendingFrom = -1;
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
bool heldListingSettled(PassEnd& end) {
  FILE* held = listState.newListing;
  int current = open(listState.targetHost.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  bool equal = current >= 0 && sameFileBytes(fileno(held), current);
  bool listingAsRead = current >= 0 && sameBeginning(current);
  if (current >= 0) close(current);
  if (equal) {
    closeListingFiles();
    listState.pendingFrom = -1;
    listState.result.nothingWritten = true;
    end = PassEnd::Replaced;
    return true;
  }
  // The backup is made at the rename, once every refusal is behind.
  (void)listingAsRead;
  if (nameHeldListing()) return false;
  end = abandonPass();
  return true;
}

// Whether the new listing, still under its temporary name, holds the bytes
// of the one it replaces.
bool replacedBySameBytes(int replaced) {
  int now = open(listState.temporaryHost.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  bool same = now >= 0 && sameFileBytes(replaced, now);
  if (now >= 0) close(now);
  return same;
}
}  // namespace

std::string passHistoryFolder() { return historyFolderFor(listState.request.historyDirectory, listState.targetHost); }

namespace {
// The listing a pass replaces joins the area's history before the rename:
// from the new backup where there is one (a link costs no copy), else from
// the listing itself; not when the pass gives it back byte for byte (a
// generation like the one before is none). The generation's name, empty
// when none was made.
std::string keepReplacedListing(int replaced) {
  if (listState.request.historyDirectory.empty() || replacedBySameBytes(replaced)) return {};
  const std::string& from = listState.backupTemporaryHost;
  int fd = from.empty() ? -1 : open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  std::string error, name, folder = passHistoryFolder();
  int source = fd >= 0 ? fd : replaced;
  if (folder.empty()) error = listState.targetHost + ": its directory cannot be looked at: " + std::strerror(errno);
  else if (fstat(source, &st) != 0) error = std::strerror(errno);
  else if (keepInHistory(source, st.st_size, folder, listState.listingHost, from, error, name))
    (void)noteReplacedBy(name, passReplacedBy());  // the counts are final: every entry is behind
  listState.result.historyError = error;
  if (fd >= 0) close(fd);
  return name;
}

// The hash of the backup about to take its place, for --restore to check.
void recordNewBackup() {
  if (listState.request.historyDirectory.empty() || listState.backupTemporaryHost.empty()) return;
  int fd = open(listState.backupTemporaryHost.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  uint64_t hash = 0;
  if (fd >= 0 && fstat(fd, &st) == 0 && hashRecordedBytes(fd, st.st_size, hash))
    recordBackupHash(passHistoryFolder(), hash, st.st_size);
  if (fd >= 0) close(fd);
}

PassEnd backupNotMade(int current) {
  int error = errno;
  close(current);
  listState.result.message = PassMessage{-1, "Backup Cannot Be Made, Listing Left Unchanged:", listState.backupName};
  listState.result.refusal = "not processed: backup " + listState.backupName + " cannot be made: " + std::strerror(error);
  return abandonPass();
}

// An edit the board made in place between the check and the rename: the
// replaced listing, edit and all, goes back, and the new one is kept aside.
PassEnd editFoundAfterRename(int current, const std::string& generation) {
  std::string kept;
  bool back = putReplacedListingBack(current, kept);
  close(current);
  if (!back) {
    // The new listing stays; the board's edit is in the backup, and said.
    listState.result.lateNote = "the board changed the listing as it was replaced; its edit is in " + listState.backupName;
    if (listState.rotateBackup && putBackupInPlace()) syncDirectoryOf(listState.backupHost);
    closeListingFiles();
    listState.pendingFrom = -1;
    listState.run.runFailed = true;
    return PassEnd::Replaced;
  }
  syncDirectoryOf(listState.targetHost);
  dropGeneration(generation);
  listState.result.keptAsName = besideListing(kept);
  closeListingFiles();
  listState.pendingFrom = -1;
  listState.run.runFailed = true;
  return PassEnd::KeptAside;
}

// A generation copied from the replaced listing before the board's edit
// is made again from the listing as it is now.
void renewGeneration(int current, std::string& generation) {
  struct stat kept {}, replaced {};
  if (generation.empty() || fstat(current, &replaced) != 0) return;
  if (stat(generation.c_str(), &kept) == 0 && kept.st_ino == replaced.st_ino && kept.st_dev == replaced.st_dev) return;
  dropGeneration(generation);
  generation = keepReplacedListing(current);
}

// The board's edit inside one entry the pass kept byte for byte, carried
// into the new listing in one more round; the backup and the history keep
// the replaced listing with the edit. Else the edit is kept apart, and the
// commit ends there; nothing when it goes on as without an edit.
std::optional<PassEnd> settleLateEdit(int current, long long lateEnd, std::string& generation, std::string& half) {
  KeptStretch edited;
  if (carryEditedStretch(current, lateEnd, edited) != LateRound::Carried) return editFoundAfterRename(current, generation);
  half.clear();  // the round carried every line whole, that one too
  if (listState.rotateBackup) (void)renewBackupCopy(current);
  renewGeneration(current, generation);
  std::string carried = "the board's edit of " + stretchName(current, edited) + " carried into the new listing";
  bool alone = listState.result.lateNote.empty();
  listState.result.lateNote = alone ? carried : listState.result.lateNote + "; " + carried;
  listState.result.lateEditCarried = alone;
  return std::nullopt;
}

// The new listing stays: the new backup takes the old one's place, and the
// pass lets go of both listings.
PassEnd keepReplacement(int current, const std::string& generation) {
  if (!generation.empty() && existsOnDisk(generation)) listState.result.historyKept = generation;
  recordNewBackup();
  if (listState.rotateBackup && putBackupInPlace()) syncDirectoryOf(listState.backupHost);
  close(current);
  closeListingFiles();
  listState.pendingFrom = -1;
  return PassEnd::Replaced;
}

// The replaced listing cannot be read again: nothing tells whether the
// board edited it, so the new listing stays and the note says where the
// replaced one is.
PassEnd recheckNotRead(int current, const std::string& generation) {
  std::string why = std::strerror(errno);
  struct stat backup {}, replaced {};
  const std::string& name = listState.backupTemporaryHost;
  bool linked = !name.empty() && stat(name.c_str(), &backup) == 0 && fstat(current, &replaced) == 0 &&
                backup.st_ino == replaced.st_ino && backup.st_dev == replaced.st_dev;
  listState.result.lateNote = "the replaced listing could not be read again after the rename (" + why + "); " +
                              (linked ? "it is kept whole as " + listState.backupName
                                      : "an edit the board made meanwhile may be missing from " + listState.backupName);
  listState.run.runFailed = true;
  return keepReplacement(current, generation);
}

// A half line the board was still writing stays in the backup, named.
void noteUnfinishedLine(const std::string& half) {
  if (half.empty()) return;
  char token[FileNameMax + 1];
  upperFirstToken(half.data(), half.size(), token);
  std::string note = std::string("unfinished line ") + token + " left in " + listState.backupName;
  if (!listState.result.lateNote.empty()) note = listState.result.lateNote + "; " + note;
  listState.result.lateNote = note;
  listState.result.lateEditCarried = false;
  listState.run.runFailed = true;
}

// After the rename: the board's late lines, then its bytes checked again.
PassEnd finishAfterRename(int current, long long copied, uint64_t carriedHash, std::string generation) {
  syncDirectoryOf(listState.targetHost);
  std::string half;
  long long lateEnd = carryLateLines(current, copied, half);
  if (lateEnd < 0) {
    // The lines are whole in the backup; the next pass finds them missing.
    listState.result.lateNote = std::string("lines the board added as the listing was replaced are left in ") +
                                listState.backupName + ": " + std::strerror(errno);
    listState.run.runFailed = true;
    lateEnd = copied;
  }
  ReplacedCheck check = checkReplacedListing(current, copied, carriedHash);
  if (check == ReplacedCheck::Unreadable) return recheckNotRead(current, generation);
  if (check == ReplacedCheck::Edited)
    if (std::optional<PassEnd> end = settleLateEdit(current, lateEnd, generation, half)) return *end;
  noteUnfinishedLine(half);
  // Under --keep 0 the replaced listing stays in the history until here.
  if (!generation.empty()) pruneHistory(passHistoryFolder(), listState.request.historyKeep);
  return keepReplacement(current, generation);
}

// The new listing takes the old one's place; the old one stays under the
// new backup's name and joins the history first, so a kill at any moment
// leaves it somewhere.
PassEnd replaceListing(int current, long long copied) {
  uint64_t carriedHash = 0;
  if (!hashCarriedBytes(current, listState.inputEnd, copied, carriedHash)) {
    close(current);
    return abandonPass();
  }
  // An older version's linked pair a held pass left for now goes first.
  struct stat listing {};
  if (fstat(current, &listing) == 0) separateLinkedBackup(listing);
  if (listState.rotateBackup && !makeBackupTemporary(current)) return backupNotMade(current);
  std::string generation = keepReplacedListing(current);
  bool renamed = std::rename(listState.temporaryHost.c_str(), listState.targetHost.c_str()) == 0;
  forgetDirectories();
  if (!renamed) {
    dropBackupTemporary();
    dropGeneration(generation);
    close(current);
    return abandonPass();
  }
  return finishAfterRename(current, copied, carriedHash, generation);
}

// An area's first listing takes its name in one step, and never over a
// listing that came meanwhile; a pass that added nothing makes none.
PassEnd commitFirstListing() {
  if (listState.bytesWritten == 0) {
    closeListingFiles();
    if (writesFromStart()) unlink(listState.temporaryHost.c_str());
    listState.pendingFrom = -1;
    listState.result.nothingWritten = true;
    return PassEnd::Replaced;
  }
  if (!writesFromStart() && !nameHeldListing()) return abandonPass();
  if (existsOnDisk(listState.targetHost)) return keepAside();
  if (!sealNewListing()) return abandonPass();
  int placed = renameat2(AT_FDCWD, listState.temporaryHost.c_str(), AT_FDCWD, listState.targetHost.c_str(), RENAME_NOREPLACE);
  // File systems without that rename: a link fails as well on a name that is taken.
  if (placed != 0 && errno == EINVAL && link(listState.temporaryHost.c_str(), listState.targetHost.c_str()) == 0) {
    unlink(listState.temporaryHost.c_str());
    placed = 0;
  }
  forgetDirectories();
  if (placed != 0) return abandonPass();
  syncDirectoryOf(listState.targetHost);
  closeListingFiles();
  listState.pendingFrom = -1;
  return PassEnd::Replaced;
}

// A held listing that differs meets its refusals now, before the old backup
// is touched; false after the message rows say why.
bool backupReplaceable() {
  std::string why = listState.rotateBackup ? backupRefusal() : std::string();
  if (why.empty()) return true;
  setFailure("Old Backup Cannot Be Deleted, Listing Left Unchanged:", listState.backupName);
  listState.result.refusal = "not processed: old backup " + listState.backupName + " cannot be deleted: " + why;
  return false;
}

// The listing cannot be opened again to be replaced (descriptors ran out,
// say): that tells nothing of a change, so it stays as it is.
PassEnd listingNotReopened() {
  int error = errno;
  setFailure("Error Opening:", listState.listingName);
  listState.result.refusal = "not processed: listing " + listState.listingName +
                             " cannot be opened again to replace it: " + std::strerror(error);
  return abandonPass();
}
}  // namespace

// The new listing is complete: the board's appends are carried over, and it
// takes the listing's place in one rename.
PassEnd commitNewListing() {
  if (!listingWritten()) return abandonPass();
  if (!passOperator().mayCommit(listState.result.refusal)) return abandonPass();
  if (listState.request.dryRun) return keepDryRunListing();
  if (listState.listingNew) return commitFirstListing();
  PassEnd settled;
  if (!writesFromStart() && heldListingSettled(settled)) return settled;
  if (!writesFromStart() && !backupReplaceable()) return abandonPass();
  int current = open(listState.targetHost.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (current < 0 && errno != ENOENT) return listingNotReopened();
  long long copied = current >= 0 && sameBeginning(current) ? carryOverAppended(current, listState.inputEnd) : -1;
  if (copied < 0) {
    if (current >= 0) close(current);
    return keepAside();
  }
  if (!sealNewListing()) {
    close(current);
    return abandonPass();
  }
  return replaceListing(current, copied);
}
