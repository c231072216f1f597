#include "filelist/late_edit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "filelist/list_format.h"
#include "filelist/listing_guard.h"
#include "filelist/pass_parts.h"
#include "filelist/listing_recheck.h"
#include "platform/dosfs.h"
#include "platform/file_attributes.h"
#include "platform/file_io.h"

namespace {
constexpr std::size_t Window = 1 << 16;

// A file read at rising offsets through one buffer: a million entries
// compared cost a few reads, not two million.
struct WindowRead {
  int fd;
  std::vector<char> buffer = std::vector<char>(Window);
  long long start = 0, end = 0;
  // `n` bytes at `at` (n at most a window); null past the end or at an error.
  const char* bytes(long long at, std::size_t n) {
    if (at < start || at + static_cast<long long>(n) > end) {
      start = at;
      end = at + static_cast<long long>(readAt(fd, at, reinterpret_cast<unsigned char*>(buffer.data()), Window));
      if (at + static_cast<long long>(n) > end) return nullptr;
    }
    return buffer.data() + (at - start);
  }
};

enum class Compared { Same, Differs, Unreadable };

Compared compareBytes(WindowRead& a, long long atA, WindowRead& b, long long atB, long long length) {
  for (long long done = 0; done < length;) {
    std::size_t n = static_cast<std::size_t>(std::min<long long>(static_cast<long long>(Window), length - done));
    const char* x = a.bytes(atA + done, n);
    const char* y = b.bytes(atB + done, n);
    if (!x || !y) return Compared::Unreadable;
    if (std::memcmp(x, y, n) != 0) return Compared::Differs;
    done += static_cast<long long>(n);
  }
  return Compared::Same;
}

// The bytes of one run the board changed: where the first and the last of
// them lie in the new listing; first is -1 when none did.
struct EditSpan {
  KeptStretch run;
  long long first = -1, last = -1;
};

// False when a run cannot be read whole.
bool findChangedBytes(WindowRead& board, WindowRead& written, const KeptStretch& run, EditSpan& span) {
  for (long long done = 0; done < run.length;) {
    std::size_t n = static_cast<std::size_t>(std::min<long long>(static_cast<long long>(Window), run.length - done));
    const char* x = board.bytes(run.oldAt + done, n);
    const char* y = written.bytes(run.newAt + done, n);
    if (!x || !y) return false;
    if (std::memcmp(x, y, n) != 0) {
      std::size_t i = 0, j = n;
      while (x[i] == y[i]) ++i;
      while (x[j - 1] == y[j - 1]) --j;
      if (span.first < 0) span.first = run.newAt + done + static_cast<long long>(i);
      span.last = run.newAt + done + static_cast<long long>(j - 1);
    }
    done += static_cast<long long>(n);
  }
  return true;
}

// Where the line holding byte `at` begins, not before `floor`; -1 at a read error.
long long lineStartOf(int fd, long long at, long long floor) {
  char chunk[512];
  for (long long stop = at; stop > floor;) {
    long long from = std::max(floor, stop - static_cast<long long>(sizeof chunk));
    std::size_t length = static_cast<std::size_t>(stop - from);
    if (!readFully(fd, chunk, length, from)) return -1;
    for (std::size_t i = length; i > 0; --i)
      if (chunk[i - 1] == '\n') return from + static_cast<long long>(i);
    stop = from;
  }
  return floor;
}

// Where the line beginning at `from` ends, line end included, not past `limit`.
long long lineEndFrom(int fd, long long from, long long limit) {
  char chunk[512];
  for (long long at = from; at < limit;) {
    std::size_t length = static_cast<std::size_t>(std::min<long long>(sizeof chunk, limit - at));
    if (!readFully(fd, chunk, length, at)) return -1;
    const void* end = std::memchr(chunk, '\n', length);
    if (end) return at + (static_cast<const char*>(end) - chunk) + 1;
    at += static_cast<long long>(length);
  }
  return limit;
}

// A line below an entry that belongs to it (0x02 first, after any CRs).
bool continuesEntry(int fd, long long lineStart, long long limit) {
  char bytes[8];
  std::size_t length = static_cast<std::size_t>(std::min<long long>(sizeof bytes, limit - lineStart));
  if (length == 0 || !readFully(fd, bytes, length, lineStart)) return false;
  std::size_t i = 0;
  while (i < length && bytes[i] == '\r') ++i;
  return i < length && bytes[i] == 0x02;
}

// The entry (its first line and the 0x02 lines below it) or other line of
// the run, in the new listing, that holds every changed byte.
bool entryAround(int placed, const EditSpan& span, KeptStretch& entry) {
  const KeptStretch& run = span.run;
  long long runEnd = run.newAt + run.length;
  long long start = lineStartOf(placed, span.first, run.newAt);
  while (start > run.newAt && continuesEntry(placed, start, runEnd)) start = lineStartOf(placed, start - 1, run.newAt);
  if (start < 0) return false;
  long long end = lineEndFrom(placed, start, runEnd);
  while (end > 0 && end < runEnd && continuesEntry(placed, end, runEnd)) end = lineEndFrom(placed, end, runEnd);
  if (end <= span.last) return false;
  entry = KeptStretch{run.oldAt + (start - run.newAt), start, end - start};
  return true;
}

// Whether the replaced listing, with the stretch's bytes as the pass read
// them (the new listing holds them), is the listing the pass read: then
// the board changed nothing outside the stretch.
bool onlyStretchChanged(Pass& pass, int current, int placed, const KeptStretch& s) {
  ByteHash hash;
  return addFileRange(current, 0, s.oldAt, hash) && addFileRange(placed, s.newAt, s.newAt + s.length, hash) &&
         addFileRange(current, s.oldAt + s.length, pass.inputEnd, hash) && hash.value() == pass.inputHash;
}

bool rangeHash(int fd, long long end, uint64_t& hash) { return hashFileRange(fd, 0, end, hash); }

// The new listing's owner, group, mode and attributes on the carried one.
void takeListingAttributes(Pass& pass, int from, int to) {
  if (fchown(to, pass.listingOwner, pass.listingGroup) != 0)
    (void)!fchown(to, static_cast<uid_t>(-1), pass.listingGroup);
  (void)!fchmod(to, pass.listingMode);
  (void)copyExtendedAttributes(from, to);
}

// The new listing up to `placedEnd` with the stretch's bytes from the
// replaced listing, under the temporary name, synced.
bool writeCarriedListing(Pass& pass, int current, int placed, const KeptStretch& s, long long placedEnd) {
  const std::string& name = pass.temporaryHost;
  int out = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) return false;
  bool ok = copyFileBytes(placed, 0, s.newAt, out) && copyFileBytes(current, s.oldAt, s.oldAt + s.length, out) &&
            copyFileBytes(placed, s.newAt + s.length, placedEnd, out);
  if (ok) takeListingAttributes(pass, placed, out);
  ok = ok && (fsync(out) == 0 || errno == EINVAL);
  if (close(out) != 0) ok = false;
  return ok;
}

// The carried listing read back: the pass's bytes but the stretch, and the
// stretch as the replaced listing holds it.
bool carriedListingChecked(Pass& pass, int current, int placed, const KeptStretch& s, long long placedEnd) {
  int made = open(pass.temporaryHost.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (made < 0) return false;
  struct stat st {};
  WindowRead carried{made}, written{placed}, board{current};
  long long after = s.newAt + s.length;
  bool ok = fstat(made, &st) == 0 && st.st_size == placedEnd &&
            compareBytes(carried, 0, written, 0, s.newAt) == Compared::Same &&
            compareBytes(carried, s.newAt, board, s.oldAt, s.length) == Compared::Same &&
            compareBytes(carried, after, written, after, placedEnd - after) == Compared::Same;
  close(made);
  return ok;
}

void syncDirectory(const std::string& host) {
  int fd = open(directoryOf(host).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Lines the board appended to the listing the carried one replaced, which
// the board cannot reach by name any more: every byte goes over, a half
// line too.
bool carryPlacedTail(Pass& pass, int placed, long long from) {
  std::string half;
  long long end = carryLateLines(pass, placed, from, half);
  struct stat st {};
  if (end < 0) return false;
  if (half.empty()) return true;
  int out = open(pass.targetHost.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  bool ok = out >= 0 && fstat(placed, &st) == 0 && appendWholeLines(placed, end, st.st_size, out);
  if (out >= 0) close(out);
  return ok;
}

// How the carried listing took its place: exchanged, the listing it
// replaced keeps the temporary name until it is checked; renamed over it
// where the file system cannot exchange.
enum class Placed { Not, Exchanged, Renamed };

Placed placeCarriedListing(Pass& pass) {
  const char* from = pass.temporaryHost.c_str();
  const char* to = pass.targetHost.c_str();
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0) return Placed::Exchanged;
  bool unsupported = errno == EINVAL || errno == ENOSYS || errno == ENOTSUP;
  return unsupported && std::rename(from, to) == 0 ? Placed::Renamed : Placed::Not;
}

// The listing the carried one replaced, kept aside when the board changed
// it in place meanwhile: under the temporary name since the exchange, else
// copied there from its descriptor first.
void settleReplacedNewListing(Pass& pass, bool changed, int placed, Placed how) {
  const std::string& name = pass.temporaryHost;
  if (!changed) {
    if (how == Placed::Exchanged) unlink(name.c_str());
    return;
  }
  if (how == Placed::Renamed) {
    int out = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool copied = out >= 0 && copyFileBytes(placed, 0, -1, out) && (fsync(out) == 0 || errno == EINVAL);
    if (out >= 0) close(out);
    if (!copied) return (void)unlink(name.c_str());
  }
  for (int attempt = 1; attempt < 1000; ++attempt) {
    std::string kept = keptListingName(pass.targetHost, attempt);
    struct stat st {};
    if (lstat(kept.c_str(), &st) == 0) continue;
    if (std::rename(name.c_str(), kept.c_str()) == 0) return;
    break;
  }
}

// The carried listing is in place: what the board did meanwhile.
LateRound afterCarriedRename(Pass& pass, int current, int placed, Placed how, long long lateEnd, long long placedEnd,
                             uint64_t boardHash, uint64_t placedHash) {
  syncDirectory(pass.targetHost);
  forgetDirectories();
  bool tail = carryPlacedTail(pass, placed, placedEnd);
  std::string half;
  bool lines = carryLateLines(pass, current, lateEnd, half) >= 0;
  uint64_t boardNow = 0, placedNow = 0;
  bool placedSame = tail && rangeHash(placed, placedEnd, placedNow) && placedNow == placedHash;
  settleReplacedNewListing(pass, !placedSame, placed, how);
  forgetDirectories();
  bool same = placedSame && lines && half.empty() && rangeHash(current, lateEnd, boardNow) && boardNow == boardHash;
  return same ? LateRound::Carried : LateRound::ChangedAgain;
}
}  // namespace

bool findEditedStretch(Pass& pass, int current, int placed, KeptStretch& edited) {
  struct stat st {};
  if (fstat(current, &st) != 0 || st.st_size < pass.inputEnd) return false;
  WindowRead board{current}, written{placed};
  EditSpan span;
  for (const KeptStretch& run : pass.keptRuns.runs) {
    EditSpan here;
    if (!findChangedBytes(board, written, run, here)) return false;
    if (here.first < 0) continue;
    if (span.first >= 0) return false;  // in two runs: a rewritten entry lies between
    span = here;
    span.run = run;
  }
  return span.first >= 0 && entryAround(placed, span, edited) && onlyStretchChanged(pass, current, placed, edited);
}

LateRound carryEditedStretch(Pass& pass, int current, long long lateEnd, KeptStretch& edited) {
  int placed = open(pass.targetHost.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (placed < 0) return LateRound::NotCarried;
  struct stat st {};
  // The new listing as the pass left it: its bytes, the board's and the late lines.
  long long written = static_cast<long long>(pass.bytesWritten) + lateEnd - pass.inputEnd;
  long long placedEnd = fstat(placed, &st) == 0 ? std::max(written, lastLineEnd(placed, written, st.st_size)) : -1;
  uint64_t boardHash = 0, placedHash = 0;
  bool made = placedEnd >= written && findEditedStretch(pass, current, placed, edited) &&
              rangeHash(current, lateEnd, boardHash) && rangeHash(placed, placedEnd, placedHash) &&
              writeCarriedListing(pass, current, placed, edited, placedEnd) &&
              carriedListingChecked(pass, current, placed, edited, placedEnd);
  Placed how = made ? placeCarriedListing(pass) : Placed::Not;
  if (how == Placed::Not) {
    unlink(pass.temporaryHost.c_str());
    forgetDirectories();
    close(placed);
    return LateRound::NotCarried;
  }
  LateRound end = afterCarriedRename(pass, current, placed, how, lateEnd, placedEnd, boardHash, placedHash);
  close(placed);
  return end;
}

std::string stretchName(int current, const KeptStretch& stretch) {
  char line[ListLineMax + 1] = {};
  std::size_t length = static_cast<std::size_t>(std::min<long long>(stretch.length, ListLineMax));
  char token[FileNameMax + 1] = {};
  // Carriage returns before the first line are the line before's end.
  std::size_t skip = 0;
  if (readFully(current, line, length, stretch.oldAt)) {
    while (skip < length && line[skip] == '\r') ++skip;
    upperFirstToken(line + skip, length - skip, token);
  }
  return token[0] && token[0] != '\r' && token[0] != ' ' ? token : "a line";
}
