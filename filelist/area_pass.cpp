// The pass over one area: the backup is linked to the listing, a new listing
// is written beside it line by line and takes the listing's place in one
// rename, so the listing on disk is always whole.
#include "filelist/area_pass.h"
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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstring>
#include <filesystem>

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

void showFailure(const char* first, const std::string& second) {
  listState.result.message = PassMessage{-1, first, second};
}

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


// Bytes from..end of one file to the end of another.
bool copyRange(int from, long long start, long long end, int to) {
  char chunk[1 << 16];
  for (long long at = start; at < end;) {
    std::size_t want = static_cast<std::size_t>(std::min<long long>(sizeof chunk, end - at));
    if (!readFully(from, chunk, want, at) || write(to, chunk, want) != static_cast<ssize_t>(want)) return false;
    at += static_cast<long long>(want);
  }
  return true;
}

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

bool createTemporaryBeside();

std::string directoryOf(const std::string& hostName) {
  std::size_t slash = hostName.rfind('/');
  return slash == std::string::npos ? "." : hostName.substr(0, slash == 0 ? 1 : slash);
}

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

bool createTemporaryListing() {
  if (!writesFromStart()) {  // nothing is written on the board, or not yet
    listState.newListing = listState.request.dryRun ? temporaryFile() : heldListingFile();
    return listState.newListing != nullptr;
  }
  return createTemporaryBeside();
}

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
                copyRange(from, 0, st.st_size, fileno(listState.newListing));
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

std::string passHistoryFolder() { return historyFolderFor(listState.request.historyDirectory, listState.targetHost); }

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
  if (fd >= 0 && fstat(fd, &st) == 0 && hashFileBytes(fd, st.st_size, hash))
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

// After the rename: the board's late lines, then its bytes checked again.
PassEnd finishAfterRename(int current, long long copied, uint64_t carriedHash, const std::string& generation) {
  syncDirectoryOf(listState.targetHost);
  std::string half;
  carryLateLines(current, copied, half);
  if (!replacedListingUnchanged(current, copied, carriedHash)) return editFoundAfterRename(current, generation);
  if (!half.empty()) {
    char token[FileNameMax + 1];
    upperFirstToken(half.data(), half.size(), token);
    listState.result.lateNote = std::string("unfinished line ") + token + " left in " + listState.backupName;
    listState.run.runFailed = true;
  }
  // Under --keep 0 the replaced listing stays in the history until here.
  if (!generation.empty()) pruneHistory(passHistoryFolder(), listState.request.historyKeep);
  if (!generation.empty() && existsOnDisk(generation)) listState.result.historyKept = generation;
  recordNewBackup();
  if (listState.rotateBackup && putBackupInPlace()) syncDirectoryOf(listState.backupHost);
  close(current);
  closeListingFiles();
  listState.pendingFrom = -1;
  return PassEnd::Replaced;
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
  showFailure("Old Backup Cannot Be Deleted, Listing Left Unchanged:", listState.backupName);
  listState.result.refusal = "not processed: old backup " + listState.backupName + " cannot be deleted: " + why;
  return false;
}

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

// The end of a pass that looked for new uploads counts them too.
PassMessage addedFilesMessage(const char* number) {
  PassMessage message;
  bool none = listState.entryCounter == 0 && listState.result.addedFiles == 0;
  if (none) message.foreground = 0x8F;
  message.first = std::string(none ? "No Files Found To Add In File Area #" : "No More Files Found In File Area #") +
                  number + ", " + std::to_string(listState.result.addedFiles) + " New File" +
                  (listState.result.addedFiles == 1 ? "" : "s") + " Added";
  if (!listState.result.notAdded.empty()) {
    std::string names;
    for (const std::string& name : listState.result.notAdded) names += (names.empty() ? "" : ", ") + name;
    message.second = "Not Added: " + names.substr(0, 58);
  }
  return message;
}

// Every pass that got as far as its operator ends here, whatever way.
void recordPassEnd(PassEnd end) {
  listState.result.end = end;
  passOperator().passEnded();
}

void reportPassEnd(PassEnd end) {
  recordPassEnd(end);
  if (end == PassEnd::LeftUnchanged && listState.result.message.first.empty())
    showFailure("Error Writing, Listing Left Unchanged:", listState.listingName);
  else if (end == PassEnd::KeptAside)
    showFailure("Listing Changed During The Pass, New Listing Kept As:", listState.result.keptAsName);
}
}  // namespace

namespace {
// The refusals before anything is read: a CD-ROM area the configuration
// refuses, paths too long to form the listing's names.
bool areaRefused(bool cdRom, const char* downloadPath, const char* number) {
  char answer = programConfig.CdRomAnswer[0];
  if (cdRom && (answer == 'N' || answer == 'n')) {
    listState.result.message = PassMessage{0x8F, std::string("File Area #") + number + " is A Cd-Rom Area!", ""};
    listState.result.cdRomRefused = true;
    return true;
  }
  const char* tooLong = nullptr;
  int limit = 0;
  if (downloadPathTooLong()) {
    tooLong = "Download Path";
    limit = DownloadPathMax;
  } else if (!formListingNames(cdRom, downloadPath, programConfig.DisplayPath, number, listState.listingName,
                               listState.backupName)) {
    tooLong = "Display Path";
    limit = DisplayPathUsable;
  }
  if (!tooLong) return false;
  listState.result.message = PassMessage{15, std::string(tooLong) + " Longer Than " + std::to_string(limit) + " Characters!",
                                         std::string("File Area #") + number + " Not Processed", false};
  return true;
}

// No listing, but nothing else under its name, in a directory that is
// there: --add-new can make the area's first listing.
bool listingCanBeMade() {
  std::string host = hostPath(listState.listingName);
  struct stat st {};
  if (host.empty() || lstat(host.c_str(), &st) == 0 || errno != ENOENT) return false;
  return stat(directoryOf(host).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A listing that is not there: the area is not processed (the full-screen
// program ends on it, as it always has), unless new files are to be added.
bool requireListing() {
  if (isPlainFile(listState.listingName)) return true;
  if (listState.request.addNewFiles && listingCanBeMade()) {
    listState.listingNew = true;
    return true;
  }
  showFailure("Error Opening:", listState.listingName);
  std::string host = hostPath(listState.listingName);
  struct stat st {};
  std::string reason = host.empty() || stat(host.c_str(), &st) != 0 ? openFailureReason(listState.listingName, errno)
                                                                     : host + ": not a regular file";
  listState.result.refusal = "not processed: Error Opening: " + listState.listingName + ": " + reason;
  listState.result.listingMissing = true;
  return false;
}

// A pass that cannot start: nothing of it stays open, the message rows say
// why, and so does the batch report.
bool passNotStarted(const char* first, const std::string& name, const std::string& refusal) {
  closeListingFiles();
  showFailure(first, name);
  listState.result.refusal = "not processed: " + refusal;
  return false;
}

// A backup that is a link to the listing (a run killed before its rename
// left it so) is no other name of the board's: the commit makes it again.
void discountBackupLink(struct stat& listing) {
  struct stat backup {};
  if (lstat(listState.backupHost.c_str(), &backup) == 0 && backup.st_dev == listing.st_dev &&
      backup.st_ino == listing.st_ino && listing.st_nlink > 1)
    --listing.st_nlink;
}

// An area's first listing: nothing to read, no backup to make; it is the
// run's own file, as the board's umask would make it.
bool openFirstListing() {
  listState.backupFile = nullptr;
  listState.inputEnd = 0;
  listState.listingOwner = geteuid();
  listState.listingGroup = getegid();
  mode_t mask = umask(0);
  umask(mask);
  listState.listingMode = 0666 & ~mask;
  if (!createTemporaryListing())
    return passNotStarted("Error Opening:", listState.listingName,
                          "the new listing " + listState.temporaryHost + " cannot be created");
  return true;
}

// The listing opened and the new listing created, every refusal decided
// before the old backup is touched; false after the message rows say why
// not.
bool openPassFiles() {
  const std::string& listing = listState.listingName;
  if (listState.listingNew) return openFirstListing();
  if (!openListing())
    return passNotStarted("Error Opening:", listing,
                          "Error Opening: " + listing + ": " + openFailureReason(listing, errno));
  bool writing = !listState.request.dryRun;
  struct stat st {};
  fstat(fileno(listState.backupFile), &st);
  // A pass that may end writing nothing leaves such a pair to its commit.
  if (!writesFromStart()) discountBackupLink(st);
  else if (separateLinkedBackup(st)) fstat(fileno(listState.backupFile), &st);
  std::string why = writing ? listingRefusal(st) : std::string();
  if (!why.empty())
    return passNotStarted("Listing Cannot Be Replaced Safely, Not Processed:", listing,
                          "listing " + listing + " cannot be replaced: " + why);
  // A pass that may end writing nothing meets its backup only at the commit.
  why = writesFromStart() ? backupRefusal() : std::string();
  if (!why.empty())
    return passNotStarted("Old Backup Cannot Be Deleted, Listing Left Unchanged:", listState.backupName,
                          "old backup " + listState.backupName + " cannot be deleted: " + why);
  if (!createTemporaryListing())
    return passNotStarted("Error Opening:", listing,
                          "the new listing " + listState.temporaryHost + " cannot be created");
  return true;
}

void startPassState() {
  listState.writeFailed = false;
  listState.backupOffset = 0;
  listState.lineOpen = false;
  listState.heldCarriageReturns = 0;
  listState.bytesWritten = 0;
  listState.pendingFrom = 0;
  listState.result.keptAsName.clear();
  listState.result.skippedLines = 0;
  listState.result.addedFiles = 0;
  listState.result.notAdded.clear();
  listState.result.historyError.clear();
}

void skipListingFileLine() {
  char token[FileNameMax + 1];
  upperFirstToken(listState.listLine, listState.listLineLength, token);
  passOperator().lineSkipped(token);
  ++listState.result.skippedLines;
  skipContinuationLines();
}

// What the sink is told of a line that is no entry: its old bytes and what
// the new listing got for it (nothing when it was dropped).
void tellSinkOfLine() {
  EntryInWork& entry = listState.entry;
  if (!listState.request.sink || (entry.oldBytes.empty() && entry.entryBytes.empty())) return;
  EntryOutcome line;
  line.kind = EntryKind::Line;
  line.decision.action = entry.entryBytes.empty() ? EntryAction::LeaveOut : EntryAction::Keep;
  line.oldBytes = entry.oldBytes;
  line.newBytes = entry.entryBytes;
  listState.request.sink(line);
  entry.oldBytes.clear();
  entry.entryBytes.clear();
}

// Every line of the listing, each by its kind; false when a write failed.
bool passOverLines() {
  listState.entryCounter = 0;
  listState.entry.pipeRunEnd = 0;
  for (;;) {
    if (stopRequested()) endProgram(1);
    // pendingFrom stays at the start of the line in hand until the line is
    // dealt with: an interruption carries it over as it was.
    long lineFrom = listState.backupOffset - listState.heldCarriageReturns;
    listState.entry.oldBytes.clear();
    listState.entry.entryBytes.clear();
    if (!readListLine()) {
      // What a Ctrl-Z ends is dropped.
      if (listState.captureEntries)
        listState.entry.oldBytes = listingBytes(lineFrom, static_cast<long>(std::min<long long>(listState.inputEnd, LONG_MAX)));
      tellSinkOfLine();
      return true;
    }
    unsigned long long writtenBefore = listState.bytesWritten;
    LineClass kind = classifyLine(listState.listLine, listState.listLineLength);
    EntryStep step;
    switch (kind) {
      case ListingFileLine:
        skipListingFileLine();
        break;
      case ContinuationLine:
        break;
      case OtherLine:
        writeListLine();
        break;
      case EntryLine:
        step = handleEntryLine();
        break;
    }
    // A line dropped behind a cut piece must not glue what follows onto it.
    if (listState.bytesWritten == writtenBefore) endOpenLine();
    if (kind == EntryLine)
      tellSinkOfEntry(step);
    else
      tellSinkOfLine();
    if (listState.writeFailed) return false;
    listState.pendingFrom = listState.backupOffset;
  }
}

PassMessage passDoneMessage(const char* number) {
  if (listState.request.addNewFiles) {
    PassMessage message = addedFilesMessage(number);
    message.foregroundAfter = 15;
    return message;
  }
  if (listState.entryCounter == 0)
    return PassMessage{0x8F, std::string("No Files Found To Add In File Area #") + number, "", true, 15};
  return PassMessage{-1, std::string("No More Files Found In File Area #") + number, "", true, 15};
}

// The request's settings are the pass's own from here on.
void beginPass(const PassRequest& request) {
  listState.request = request;
  listState.request.sink = countingSink(request.sink);
  listState.result = PassResult{};
  listState.listingNew = false;
  listState.captureEntries = true;  // the pass counts what it changed
  listState.rotateBackup = true;
}

// The listing's names are formed and it is there: the pass may begin.
bool areaReady(const char* downloadPath, bool cdRom) {
  const char* number = areas.AreaNumberText;
  if (areaRefused(cdRom, downloadPath, number)) return false;
  passOperator().areaOpened(number, areas.AreaName, cdRom);
  if (!downloadDirectoryReadable(downloadPath) || !requireListing()) return false;
  // The host names are fixed now: the backup keeps the spelling an old
  // backup had, and the listing is never written under its own name.
  listState.listingHost = hostPath(listState.listingName);
  listState.backupHost = hostPath(listState.backupName);
  resolveListingTarget();
  return passOperator().mayStart(listState.result.refusal) && takeAreaLock(number);
}

PassEnd runOpenPass() {
  startPassState();
  deleteDescriptionFiles();
  passOperator().passStarting();
  if (!passOverLines()) return abandonPass();
  if (listState.request.addNewFiles) addNewFiles();
  // A write that failed among the new files fails the commit.
  return commitNewListing();
}

// The result as the caller keeps it: what the pass in work filled, with
// the names it worked under.
PassResult passResult() {
  PassResult result = std::move(listState.result);
  listState.result = PassResult{};
  result.entries = listState.entryCounter;
  result.listingName = listState.listingName;
  result.backupName = listState.listingNew ? std::string() : listState.backupName;
  result.listingHost = listState.listingHost;
  return result;
}
}  // namespace

std::string messageText(const PassMessage& message) {
  // What rows 22 and 23 hold from column 6 to 74.
  std::string text;
  for (const std::string* row : {&message.first, &message.second}) {
    std::string part = row->substr(0, 69);
    part.erase(part.find_last_not_of(' ') + 1);
    if (part.empty()) continue;
    if (!text.empty()) text += ' ';
    text += part;
  }
  return text;
}

PassResult runAreaPass(const PassRequest& request) {
  beginPass(request);
  takeAreaName();
  const char* downloadPath = takeDownloadPath();
  if (!areaReady(downloadPath, isCdRomArea())) return passResult();
  listState.temporaryHost = temporaryListingName(listState.targetHost);
  // Left by runs that were killed: the listing itself is whole.
  if (!listState.request.dryRun) {
    removeStaleTemporaries();
    if (!listState.request.historyDirectory.empty()) removeDeadTemporaries(passHistoryFolder());
  }
  if (!openPassFiles()) return passResult();
  PassEnd end = runOpenPass();
  reportPassEnd(end);
  if (end == PassEnd::Replaced) listState.result.message = passDoneMessage(areas.AreaNumberText);
  PassMessage& message = listState.result.message;
  if (end == PassEnd::Replaced && !listState.result.lateNote.empty()) {
    message.second = listState.result.lateNote;
    message.secondIsBoardText = true;
  } else if (end == PassEnd::Replaced && !listState.result.historyError.empty()) {
    // The listing is replaced; only its copy in the history is missing.
    const std::string& error = listState.result.historyError;
    std::size_t reason = error.rfind(": ");
    message.second = "History Copy Failed: " + (reason == std::string::npos ? error : error.substr(reason + 2));
    message.secondIsBoardText = false;
  }
  return passResult();
}

void showPassMessage(const PassMessage& message) {
  if (message.first.empty()) return;
  clearMessageLines(22, 23);
  moveCursor(6, 22);
  if (message.foreground >= 0) setForeground(static_cast<uint8_t>(message.foreground));
  if (message.firstIsBoardText)
    writeBoardText("\a%s", message.first.c_str());
  else
    writeText("\a%s", message.first.c_str());
  if (!message.second.empty()) {
    moveCursor(6, 23);
    if (message.secondIsBoardText)
      writeBoardText("%s", message.second.c_str());
    else
      writeText("%s", message.second.c_str());
  }
  if (message.foregroundAfter >= 0) setForeground(static_cast<uint8_t>(message.foregroundAfter));
}

void AreaPass() {
  showScreen(2);
  PassRequest request;
  request.addNewFiles = listState.run.addNewFiles;
  request.historyDirectory = listState.run.historyDirectory;
  request.historyKeep = listState.run.historyKeep;
  request.runOptions = listState.run.runOptions;
  PassResult result = runAreaPass(request);
  showPassMessage(result.message);
  if (result.listingMissing) {
    setClosingText(result.refusal.substr(std::strlen("not processed: ")), true);
    endProgram(1);
  }
}

namespace {
// Why a restore did not put the listing back.
std::string restoreFailure(PassEnd end) {
  if (!listState.result.refusal.empty()) return listState.result.refusal;
  if (end == PassEnd::KeptAside) return passEndText(end);
  return "listing " + listState.listingName + " could not be written; it is as it was";
}

// The lock, the target and a new listing beside it, as a pass takes them.
bool openRestoreTarget() {
  resolveListingTarget();
  if (!takeAreaLock(areas.AreaNumberText)) return false;
  listState.temporaryHost = temporaryListingName(listState.targetHost);
  removeStaleTemporaries();
  if (!listState.request.historyDirectory.empty()) removeDeadTemporaries(passHistoryFolder());
  if (!openListing()) return false;
  struct stat st {};
  bool looked = fstat(fileno(listState.backupFile), &st) == 0;
  if (looked && separateLinkedBackup(st)) looked = fstat(fileno(listState.backupFile), &st) == 0;
  std::string why = looked ? listingRefusal(st) : "";
  if (!why.empty()) {
    listState.result.refusal = "not processed: listing " + listState.listingName + " cannot be replaced: " + why;
    return false;
  }
  return createTemporaryListing();
}
}  // namespace

PassResult restoreListing(const std::string& sourceHost, const PassRequest& request, bool exact) {
  beginPass(request);
  listState.request.dryRun = false;
  listState.rotateBackup = false;
  if (!formListingNames(isCdRomArea(), takeDownloadPath(), programConfig.DisplayPath, areas.AreaNumberText,
                        listState.listingName, listState.backupName) ||
      !isPlainFile(listState.listingName)) {
    listState.result.refusal =
        "Error Opening: " + listState.listingName + ": " + openFailureReason(listState.listingName, ENOENT);
    return passResult();
  }
  FILE* source = std::fopen(sourceHost.c_str(), "rbe");
  if (!source) {
    listState.result.refusal = sourceHost + ": " + std::strerror(errno);
    return passResult();
  }
  listState.listingHost = hostPath(listState.listingName);
  listState.backupHost = hostPath(listState.backupName);
  bool ready = openRestoreTarget();
  if (ready) {
    startPassState();
    std::string bytes = fileBytes(source, LLONG_MAX);
    if (!exact) {
      CarriedUploads uploads = uploadsSince(fileBytes(listState.backupFile, listState.inputEnd), bytes);
      bytes = withUploads(std::move(bytes), uploads);
      listState.result.carriedOver = uploads.names;
    }
    writeListingBytes(bytes.data(), bytes.size());
  }
  std::fclose(source);
  PassEnd end = ready ? commitNewListing() : PassEnd::NoPassOpen;
  closeListingFiles();
  listState.result.end = end;
  if (end != PassEnd::Replaced) listState.result.refusal = restoreFailure(end);
  return passResult();
}

PassEnd finishInterruptedPass() {
  if (listState.listingNew && listState.newListing) {  // an area's first listing is made whole or not at all
    closeListingFiles();
    if (writesFromStart()) unlink(listState.temporaryHost.c_str());
    listState.pendingFrom = -1;
    recordPassEnd(PassEnd::NoPassOpen);
    return PassEnd::NoPassOpen;
  }
  FILE* in = listState.backupFile;
  if (!in || !listState.newListing || listState.pendingFrom < 0) return PassEnd::NoPassOpen;
  if (!listState.writeFailed && std::fseek(in, listState.pendingFrom, SEEK_SET) == 0) {
    listState.backupOffset = listState.pendingFrom;
    // The rest of the listing as DOS text: CR dropped, Ctrl-Z the end.
    char chunk[1 << 15];
    bool ended = false;
    while (!ended && !listState.writeFailed && listState.backupOffset < listState.inputEnd) {
      std::size_t want = static_cast<std::size_t>(std::min<long long>(sizeof chunk, listState.inputEnd - listState.backupOffset));
      std::size_t got = std::fread(chunk, 1, want, in);
      if (got == 0) break;
      listState.backupOffset += static_cast<long>(got);
      std::size_t kept = 0;
      for (std::size_t i = 0; i < got; ++i) {
        if (chunk[i] == 0x1A) {
          ended = true;
          break;
        }
        if (chunk[i] != '\r') chunk[kept++] = chunk[i];
      }
      writeListingText(chunk, kept);
    }
  }
  PassEnd end = commitNewListing();
  recordPassEnd(end);
  if (end == PassEnd::LeftUnchanged)
    setClosingText("Error Writing " + listState.listingName + "; the listing was left as it was.", true);
  else if (end == PassEnd::KeptAside)
    setClosingText(listState.listingName + " changed during the pass and was left as it was; the new listing is kept as " +
                       listState.result.keptAsName + ".",
                   true);
  return end;
}

std::string passEndText(PassEnd end) {
  std::string area = std::string("area ") + areas.AreaNumberText + "'s listing " + listState.listingName;
  switch (end) {
    case PassEnd::Replaced:
      return area + " was completed from the backup";
    case PassEnd::LeftUnchanged:
      return area + " could not be written and was left as it was";
    case PassEnd::KeptAside:
      return area + " changed meanwhile and was left as it was; the new listing is kept as " + listState.result.keptAsName;
    case PassEnd::NoPassOpen:
      break;
  }
  return "no listing was being written";
}
