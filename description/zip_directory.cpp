#include "description/zip_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>

#include "description/archive_reader.h"
#include "platform/ascii.h"
#include "platform/file_io.h"
#include "platform/shortage.h"

namespace {
constexpr std::size_t EndRecordBytes = 22;
constexpr std::size_t CommentMost = 65535;
constexpr std::size_t CentralRecordBytes = 46;
constexpr std::size_t LocalHeaderBytes = 30;
constexpr std::uint32_t Zip64Mark = 0xFFFFFFFFu;
// A deflated member of at most 1 MiB out never needs more than this in.
constexpr std::uint32_t PackedMost = 2 * ArchiveDescriptionLimit;
constexpr unsigned MethodStored = 0, MethodDeflated = 8;
constexpr unsigned FlagEncrypted = 0x0001, FlagMaskedDirectory = 0x2000;
constexpr unsigned HostUnix = 3;
constexpr unsigned UnicodePathField = 0x7075;

unsigned le16(const unsigned char* p) { return p[0] | p[1] << 8; }
std::uint32_t le32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct EndRecord {
  bool found = false;  // an end record whose comment fits in the file
  bool plain = false;  // and the last signature at all, of one disk, without Zip64
  std::int64_t at = 0;  // where it lies in the file
  unsigned entries = 0;
  std::uint32_t directorySize = 0, directoryOffset = 0;
};

// A record with a Zip64 locator before it, or for a disk of a spanned set,
// is not read here.
bool plainEndRecord(const std::vector<unsigned char>& block, std::size_t i, std::int64_t tailStart) {
  const unsigned char* p = &block[i];
  if (i >= 20 && std::memcmp(&block[i - 20], "PK\x06\x07", 4) == 0) return false;
  if (tailStart + static_cast<std::int64_t>(i) >= 20 && i < 20) return false;  // the locator's place is unread
  unsigned disk = le16(p + 4), directoryDisk = le16(p + 6), onDisk = le16(p + 8), entries = le16(p + 10);
  return disk == 0 && directoryDisk == 0 && onDisk == entries && entries != 0xFFFF && le32(p + 12) != Zip64Mark &&
         le32(p + 16) != Zip64Mark;
}

// The last end record whose comment fits; bytes may follow (a transfer
// protocol of the period padded files to its blocks).
EndRecord findEndRecord(int fd, std::int64_t fileSize) {
  EndRecord end;
  std::size_t tail = static_cast<std::size_t>(std::min<std::int64_t>(fileSize, EndRecordBytes + CommentMost + 20));
  std::vector<unsigned char> block(tail);
  std::int64_t tailStart = fileSize - static_cast<std::int64_t>(tail);
  if (tail < EndRecordBytes || readAt(fd, tailStart, block.data(), tail) != tail) return end;
  bool lastSignature = true;
  for (std::size_t i = tail - EndRecordBytes + 1; i-- > 0;) {
    if (std::memcmp(&block[i], "PK\x05\x06", 4) != 0) continue;
    const unsigned char* p = &block[i];
    if (i + EndRecordBytes + le16(p + 20) > tail) {
      lastSignature = false;
      continue;
    }
    end.found = true;
    end.plain = lastSignature && plainEndRecord(block, i, tailStart);
    end.at = tailStart + static_cast<std::int64_t>(i);
    end.entries = le16(p + 10);
    end.directorySize = le32(p + 12);
    end.directoryOffset = le32(p + 16);
    return end;
  }
  return end;
}

// Whether an extra-field block holds a field of this id.
bool holdsExtraField(const unsigned char* p, std::size_t length, unsigned id) {
  for (std::size_t at = 0; at + 4 <= length; at += 4 + le16(p + at + 2))
    if (le16(p + at) == id) return true;
  return false;
}

// One central record at p, within `left` bytes; its length, 0 when broken.
std::size_t parseCentralRecord(const unsigned char* p, std::size_t left, std::int64_t shift, ZipMember& member) {
  if (left < CentralRecordBytes || std::memcmp(p, "PK\x01\x02", 4) != 0) return 0;
  std::size_t nameLength = le16(p + 28), length = CentralRecordBytes + nameLength + le16(p + 30) + le16(p + 32);
  if (length > left) return 0;
  member.madeBy = le16(p + 4);
  member.flags = le16(p + 8);
  member.method = le16(p + 10);
  member.crc = le32(p + 16);
  member.packedSize = le32(p + 20);
  member.size = le32(p + 24);
  member.externalAttributes = le32(p + 38);
  member.localHeader = static_cast<std::int64_t>(le32(p + 42)) + shift;
  member.name.assign(reinterpret_cast<const char*>(p + CentralRecordBytes), nameLength);
  member.otherName = holdsExtraField(p + CentralRecordBytes + nameLength, le16(p + 30), UnicodePathField);
  return length;
}

// The records one after another up to the first broken one; true when
// they fill the directory exactly, all on the first disk, none masked.
bool walkCentralDirectory(const std::vector<unsigned char>& bytes, std::int64_t shift, ZipDirectory& directory) {
  std::size_t at = 0;
  bool whole = true;
  while (at < bytes.size()) {
    ZipMember member;
    std::size_t length = parseCentralRecord(bytes.data() + at, bytes.size() - at, shift, member);
    if (length == 0) return false;
    whole = whole && le16(bytes.data() + at + 34) == 0 && !(member.flags & FlagMaskedDirectory);
    directory.members.push_back(std::move(member));
    at += length;
  }
  return whole;
}

bool localHeadersBefore(const ZipDirectory& directory) {
  for (const ZipMember& member : directory.members)
    if (member.localHeader + static_cast<std::int64_t>(LocalHeaderBytes) > directory.directoryStart) return false;
  return true;
}

bool isCandidateName(const std::string& name) {
  return equalNoCase(name.c_str(), "file_id.diz") || equalNoCase(name.c_str(), "desc.sdi") ||
         equalNoCase(name.c_str(), "file_id.ans");
}

// unzip would make something else of it than a file of its stored bytes.
bool unusualMember(const ZipMember& member) {
  if (member.packedSize == Zip64Mark || member.size == Zip64Mark || member.localHeader >= Zip64Mark) return true;
  unsigned type = (member.externalAttributes >> 16) & S_IFMT;
  return (member.madeBy >> 8) == HostUnix && type != 0 && type != S_IFREG;
}

// Of the members stored under `name` in any spelling, the one left: every
// spelling comes out as a file of its own, the exact lower-case one is read
// first, then the others in byte order, and a later duplicate overwrites.
int lastOfFirstSpelling(const ZipDirectory& directory, const char* name) {
  int chosen = -1;
  for (int k = 0; k < static_cast<int>(directory.members.size()); ++k) {
    const std::string& spelling = directory.members[k].name;
    if (!equalNoCase(spelling.c_str(), name)) continue;
    if (chosen < 0) {
      chosen = k;
      continue;
    }
    const std::string& best = directory.members[chosen].name;
    bool exact = spelling == name, bestExact = best == name;
    if (spelling == best || (exact && !bestExact) || (exact == bestExact && spelling < best)) chosen = k;
  }
  return chosen;
}

ZipDescription undecided(const ZipDirectory& directory) {
  ZipDescription left;
  left.locked = zipDescriptionLocked(directory);
  return left;
}
ZipDescription decided(ExtractionOutcome outcome, std::string bytes = {}, bool ansi = false) {
  return {true, outcome, std::move(bytes), ansi, false};
}

bool inflateMember(const std::vector<unsigned char>& packed, std::uint32_t size, std::string& out) {
  out.assign(static_cast<std::size_t>(size) + 1, '\0');  // one byte more shows a member that runs long
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  stream.next_in = const_cast<unsigned char*>(packed.data());
  stream.avail_in = static_cast<uInt>(packed.size());
  stream.next_out = reinterpret_cast<unsigned char*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int status = inflate(&stream, Z_FINISH);
  bool whole = status == Z_STREAM_END && stream.total_out == size;
  inflateEnd(&stream);
  out.resize(size);
  return whole;
}

// The member's bytes, checked against its CRC; false for anything unzip
// should judge: a local header that disagrees, data past the directory,
// a stream that does not end where the directory says.
bool readMember(int fd, const ZipDirectory& directory, const ZipMember& member, std::string& out) {
  unsigned char local[LocalHeaderBytes];
  if (readAt(fd, member.localHeader, local, sizeof local) != sizeof local || std::memcmp(local, "PK\x03\x04", 4) != 0)
    return false;
  std::size_t nameLength = le16(local + 26);
  if (le16(local + 8) != member.method || (le16(local + 6) & FlagEncrypted) || nameLength != member.name.size())
    return false;
  std::string localName(nameLength, '\0');
  std::int64_t data = member.localHeader + static_cast<std::int64_t>(LocalHeaderBytes + nameLength + le16(local + 28));
  if (data + member.packedSize > directory.directoryStart ||
      readAt(fd, member.localHeader + LocalHeaderBytes, reinterpret_cast<unsigned char*>(localName.data()),
             nameLength) != nameLength ||
      localName != member.name)
    return false;
  std::vector<unsigned char> packed(member.packedSize);
  if (readAt(fd, data, packed.data(), packed.size()) != packed.size()) return false;
  if (member.method == MethodStored) {
    if (member.packedSize != member.size) return false;
    out.assign(packed.begin(), packed.end());
  } else if (!inflateMember(packed, member.size, out)) {
    return false;
  }
  return crc32(0, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size())) == member.crc;
}

ZipDescription describe(int fd, std::int64_t fileSize) {
  ZipDirectory directory = readZipDirectory(fd, fileSize);
  if (!directory.plain) return undecided(directory);
  int chosen = chosenZipMember(directory);
  if (chosen == -1) return decided(ExtractionOutcome::NoDescription);
  if (chosen < 0) return undecided(directory);
  const ZipMember& member = directory.members[chosen];
  if (member.flags & FlagEncrypted) return decided(ExtractionOutcome::ArchiveEncrypted);
  if (member.method != MethodStored && member.method != MethodDeflated) return undecided(directory);  // PKZIP 1.x methods
  if (member.size > ArchiveDescriptionLimit) return decided(ExtractionOutcome::TooLarge);
  if (member.packedSize > PackedMost) return undecided(directory);
  std::string bytes;
  if (!readMember(fd, directory, member, bytes)) return undecided(directory);
  return decided(ExtractionOutcome::Description, std::move(bytes), equalNoCase(member.name.c_str(), "file_id.ans"));
}
}  // namespace

ZipDirectory readZipDirectory(int fd, std::int64_t fileSize) {
  ZipDirectory directory;
  EndRecord end = findEndRecord(fd, fileSize);
  if (!end.found || end.directorySize > ZipDirectoryLimit || end.directorySize > end.at) return directory;
  directory.directoryStart = end.at - end.directorySize;
  std::int64_t shift = directory.directoryStart - end.directoryOffset;  // what a stub in front adds
  std::vector<unsigned char> bytes(end.directorySize);
  if (readAt(fd, directory.directoryStart, bytes.data(), bytes.size()) != bytes.size()) return directory;
  bool whole = walkCentralDirectory(bytes, shift, directory);
  directory.plain = end.plain && whole && shift >= 0 && directory.members.size() == end.entries &&
                    localHeadersBefore(directory);
  return directory;
}

bool zipDescriptionLocked(const ZipDirectory& directory) {
  bool diz = false, dizLocked = false, sdiLocked = false;
  for (const ZipMember& member : directory.members) {
    if (member.name.find('\0') != std::string::npos) continue;  // no name unzip would match
    bool locked = member.flags & FlagEncrypted;
    if (equalNoCase(member.name.c_str(), "file_id.diz")) {
      diz = true;
      dizLocked = dizLocked || locked;
    } else if (equalNoCase(member.name.c_str(), "desc.sdi")) {
      sdiLocked = sdiLocked || locked;
    }
  }
  return diz ? dizLocked : sdiLocked;
}

int chosenZipMember(const ZipDirectory& directory) {
  for (const ZipMember& member : directory.members) {
    if (member.otherName) return -2;
    // unzip reads a name up to its first NUL: it would see another name
    std::string seen = member.name.substr(0, member.name.find('\0'));
    if (isCandidateName(seen) && (seen.size() != member.name.size() || unusualMember(member))) return -2;
  }
  int diz = lastOfFirstSpelling(directory, "file_id.diz");
  if (diz >= 0) return diz;
  int sdi = lastOfFirstSpelling(directory, "desc.sdi");
  return sdi >= 0 ? sdi : lastOfFirstSpelling(directory, "file_id.ans");
}

ZipDescription readZipDescription(const std::string& hostPath) {
  int fd = open(hostPath.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    noteShortage(errno);
    return {};
  }
  struct stat st;
  ZipDescription read = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? describe(fd, st.st_size) : ZipDescription{};
  close(fd);
  return read;
}
