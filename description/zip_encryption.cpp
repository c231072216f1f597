/*
 * Decides from a ZIP's own records whether its description is encrypted, without touching member
 * data. The tail of the file is searched for the end record, whose directory size gives the place
 * of the central directory. That directory is read whole into memory and walked entry by entry,
 * gathering flags that outlive the walk and settle the answer.
 */
#include "description/zip_encryption.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "platform/ascii.h"

namespace {
constexpr std::size_t EndRecordBytes = 22;
constexpr std::size_t EndSearchBytes = EndRecordBytes + 0xFFFF;  // the record and the longest comment
constexpr std::size_t DirectoryEntryBytes = 46;
constexpr std::uint32_t MostDirectoryBytes = 64u << 20;

std::uint32_t le16(const unsigned char* p) { return p[0] | p[1] << 8; }
std::uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }

// Repeats pread because one call may return fewer bytes than asked for. An error or the end of the
// file before `length` bytes gives false, with `into` only partly filled.
bool readAt(int fd, std::string& into, off_t at, std::size_t length) {
  into.resize(length);
  std::size_t done = 0;
  while (done < length) {
    ssize_t got = pread(fd, into.data() + done, length - done, at + static_cast<off_t>(done));
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// Where the central directory lies: just before the end record, whatever a
// self-extractor's stub has done to the offsets. False when there is none.
bool directoryPlace(int fd, off_t fileSize, off_t& start, std::uint32_t& length) {
  std::size_t tailLength = fileSize < static_cast<off_t>(EndSearchBytes) ? static_cast<std::size_t>(fileSize) : EndSearchBytes;
  std::string tail;
  if (tailLength < EndRecordBytes || !readAt(fd, tail, fileSize - static_cast<off_t>(tailLength), tailLength)) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(tail.data());
  // Runs backwards so that the last fitting record wins. The + 1 pairs with the decrement in the
  // test: a 22-byte tail starts at 1 and tries offset 0.
  for (std::size_t at = tailLength - EndRecordBytes + 1; at-- > 0;) {
    if (std::memcmp(bytes + at, "PK\5\6", 4) != 0) continue;
    if (at + EndRecordBytes + le16(bytes + at + 20) > tailLength) continue;
    length = le32(bytes + at + 12);
    // Counted back from the record, not taken from its offset field: in a 1000-byte file with the
    // record at 978 and a 100-byte directory, start is 878.
    start = fileSize - static_cast<off_t>(tailLength - at) - static_cast<off_t>(length);
    return start >= 0 && length <= MostDirectoryBytes;
  }
  return false;
}

struct Locked {
  bool diz = false, dizLocked = false, sdiLocked = false;
};

// A name holding a NUL is no name unzip would match.
void noteEntry(Locked& locked, const std::string& stored, bool encrypted) {
  if (stored.find('\0') != std::string::npos) return;
  if (equalNoCase(stored.c_str(), "FILE_ID.DIZ")) {
    locked.diz = true;
    // One encrypted copy is enough; a later unencrypted one does not clear it.
    locked.dizLocked = locked.dizLocked || encrypted;
  } else if (equalNoCase(stored.c_str(), "DESC.SDI")) {
    locked.sdiLocked = locked.sdiLocked || encrypted;
  }
}

Locked walkDirectory(const std::string& directory) {
  Locked locked;
  const auto* bytes = reinterpret_cast<const unsigned char*>(directory.data());
  std::size_t at = 0;
  // A bad signature or a cut record ends the walk, but what earlier entries set still counts.
  while (at + DirectoryEntryBytes <= directory.size() && std::memcmp(bytes + at, "PK\1\2", 4) == 0) {
    std::size_t nameLength = le16(bytes + at + 28);
    std::size_t next = at + DirectoryEntryBytes + nameLength + le16(bytes + at + 30) + le16(bytes + at + 32);
    if (next > directory.size()) break;
    noteEntry(locked, directory.substr(at + DirectoryEntryBytes, nameLength), le16(bytes + at + 8) & 1);
    at = next;
  }
  return locked;
}
}  // namespace

bool zipDescriptionEncrypted(const std::string& hostName) {
  // O_NONBLOCK keeps the open from waiting on a FIFO, which S_ISREG then turns down.
  int fd = open(hostName.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  off_t start = 0;
  std::uint32_t length = 0;
  std::string directory;
  bool read = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && directoryPlace(fd, st.st_size, start, length) &&
              readAt(fd, directory, start, length);
  close(fd);
  if (!read) return false;
  Locked locked = walkDirectory(directory);
  return locked.diz ? locked.dizLocked : locked.sdiLocked;
}
