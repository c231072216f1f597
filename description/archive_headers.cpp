#include "description/archive_headers.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "platform/ascii.h"
#include "platform/file_io.h"

namespace {
constexpr std::size_t SniffBytes = 64 * 1024;
// No archive of the period held more members; a longer chain is a loop.
constexpr int MostMembers = 1 << 16;
constexpr unsigned ZooMagic = 0xFDC4A7DCu;
constexpr unsigned ArjMostHeader = 2600;

unsigned le16(const unsigned char* p) { return p[0] | p[1] << 8; }
std::uint32_t le32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::int64_t fileSize(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

// A stored name at the top of the archive: DOS and Unix separators both
// mark a folder, and so does a drive, but "./" is the top. A later member of
// the same name takes the place of an earlier one, as it does on the disk.
void noteMember(DescriptionMembers& found, const std::string& stored, bool encrypted, int index) {
  std::string name = stored;
  while (name.size() > 2 && name[0] == '.' && (name[1] == '/' || name[1] == '\\')) name.erase(0, 2);
  if (name.find_first_of("/\\:") != std::string::npos || name.find('\0') != std::string::npos) return;
  if (equalNoCase(name.c_str(), "FILE_ID.ANS")) {
    found.ans = stored;
    found.ansIndex = index;
    found.ansEncrypted = encrypted;
    return;
  }
  bool diz = equalNoCase(name.c_str(), "FILE_ID.DIZ");
  if (!diz && !equalNoCase(name.c_str(), "DESC.SDI")) return;
  (diz ? found.diz : found.sdi) = stored;
  (diz ? found.dizIndex : found.sdiIndex) = index;
  // only the member that is read counts
  if (diz || found.diz.empty()) found.encrypted = encrypted;
}

// A name of `length` bytes that may end in a NUL; one held inside is kept,
// so that the name is seen not to be a description's.
std::string countedName(const unsigned char* p, std::size_t length) {
  const char* text = reinterpret_cast<const char*>(p);
  if (length > 0 && text[length - 1] == 0) --length;
  return std::string(text, length);
}

// A folder is at the top when it is empty, "." or "./".
bool topFolder(const std::string& folder) { return folder.empty() || folder == "." || folder == "./"; }

std::string boundedName(const unsigned char* p, std::size_t most) {
  const char* text = reinterpret_cast<const char*>(p);
  return std::string(text, strnlen(text, most));
}

std::uint32_t crc32Of(const unsigned char* p, std::size_t length) {
  return static_cast<std::uint32_t>(crc32(0, p, static_cast<uInt>(length)));
}

// The fields of an ARJ main header that cost nothing to check: its first
// part's size, the versions, the host, the type, and the archive's name and
// comment each ended within the header.
bool arjMainHeaderLooksRight(const unsigned char* basic, unsigned size) {
  unsigned firstSize = basic[0], version = basic[1], minimum = basic[2], host = basic[3];
  if (basic[6] != 2 || firstSize < 30 || firstSize >= size || version == 0 || version > 50 || minimum == 0 ||
      minimum > version || host > 11)
    return false;
  const void* nameEnd = std::memchr(basic + firstSize, 0, size - firstSize);
  if (!nameEnd) return false;
  const unsigned char* comment = static_cast<const unsigned char*>(nameEnd) + 1;
  return std::memchr(comment, 0, static_cast<std::size_t>(basic + size - comment)) != nullptr;
}

// An ARJ main header at p (2 bytes of mark, 2 of size, the header, its CRC),
// wholly within `length`. Its CRC is computed while `crcBudget` lasts, so a
// program whose bytes mimic headers costs a bounded amount.
bool arjMainHeaderAt(const unsigned char* p, std::size_t length, std::size_t& crcBudget) {
  if (length < 4 || p[0] != 0x60 || p[1] != 0xEA) return false;
  unsigned size = le16(p + 2);
  if (size < 30 || size > ArjMostHeader || 4 + size + 4 > length || !arjMainHeaderLooksRight(p + 4, size)) return false;
  if (size > crcBudget) return false;
  crcBudget -= size;
  return crc32Of(p + 4, size) == le32(p + 4 + size);
}

// A level 0 or 1 LHA header carries a checksum of its bytes; level 2 its size.
bool lhaHeaderAt(const unsigned char* p, std::size_t length) {
  if (length < 22 || p[2] != '-' || p[3] != 'l' || (p[4] != 'h' && p[4] != 'z') || p[6] != '-') return false;
  int level = p[20];
  if (level == 2) return le16(p) >= 24;
  if (level != 0 && level != 1) return false;
  std::size_t size = p[0];
  if (size < 20 || 2 + size > length) return false;
  unsigned sum = 0;
  for (std::size_t i = 2; i < 2 + size; ++i) sum += p[i];
  return (sum & 0xFF) == p[1];
}

// RAR's mark followed by the archive header it always comes with.
bool rarMarkAt(const unsigned char* p, std::size_t length) {
  if (length < 14 || std::memcmp(p, "Rar!\x1a\x07", 6) != 0) return false;
  if (p[6] == 0x00) return p[9] == 0x73;
  return p[6] == 0x01 && p[7] == 0x00 && p[12] < 0x80 && p[13] == 1;
}
}  // namespace

DescriptionMembers arcMembers(int fd) {
  DescriptionMembers found;
  std::int64_t size = fileSize(fd), at = 0;
  for (int n = 0; n < MostMembers; ++n) {
    unsigned char h[29];
    std::size_t got = readAt(fd, at, h, sizeof h);
    if (got < 2 || h[0] != 0x1A) {
      found.damaged = true;
      break;
    }
    int method = h[1];
    if (method == 0) break;  // the end mark
    // method 1 is the first version's header, without the original length
    std::size_t headerBytes = method == 1 ? 25 : 29;
    if (got < headerBytes) {
      found.damaged = true;
      break;
    }
    at += static_cast<std::int64_t>(headerBytes) + le32(h + 15);
    if (at > size) {
      found.damaged = true;
      break;
    }
    // from 20 on: comments and folders of later versions, never a file
    if (method < 20) noteMember(found, boundedName(h + 2, 13), false, n);
  }
  return found;
}

DescriptionMembers zooMembers(int fd) {
  DescriptionMembers found;
  unsigned char header[34];
  if (readAt(fd, 0, header, sizeof header) < sizeof header || le32(header + 20) != ZooMagic) {
    found.damaged = true;
    return found;
  }
  std::int64_t size = fileSize(fd), at = le32(header + 24);
  for (int n = 0; n < MostMembers; ++n) {
    unsigned char e[58 + 2 * 255];
    std::size_t got = readAt(fd, at, e, sizeof e);
    if (got < 51 || le32(e) != ZooMagic) {
      found.damaged = true;
      break;
    }
    std::int64_t next = le32(e + 6);
    if (next == 0) break;  // the closing entry
    if (next <= at || next > size) {
      found.damaged = true;
      break;
    }
    std::string name = boundedName(e + 38, 13), folder;
    if (e[4] == 2 && got >= 58 && le16(e + 51) > 0) {
      std::size_t nameLength = e[56], folderLength = e[57];
      if (58 + nameLength + folderLength > got) {
        found.damaged = true;
        break;
      }
      if (nameLength) name = countedName(e + 58, nameLength);
      folder = countedName(e + 58 + nameLength, folderLength);
    }
    bool deleted = e[30] != 0;
    if (!deleted && topFolder(folder)) noteMember(found, name, false, n);
    at = next;
  }
  return found;
}

DescriptionMembers arjMembers(int fd, std::int64_t start) {
  DescriptionMembers found;
  std::int64_t size = fileSize(fd), at = start;
  std::vector<unsigned char> h(4 + ArjMostHeader + 4);
  for (int n = 0; n <= MostMembers; ++n) {
    std::size_t got = readAt(fd, at, h.data(), 4);
    unsigned length = got == 4 ? le16(&h[2]) : 0;
    if (got == 4 && h[0] == 0x60 && h[1] == 0xEA && length == 0) return found;  // the end mark
    if (got < 4 || h[0] != 0x60 || h[1] != 0xEA || length < 30 || length > ArjMostHeader ||
        readAt(fd, at + 4, &h[4], length + 4) < length + 4 || crc32Of(&h[4], length) != le32(&h[4 + length])) {
      found.damaged = true;
      return found;
    }
    const unsigned char* basic = &h[4];
    int flags = basic[4], type = basic[6], firstSize = basic[0];
    std::uint32_t packed = le32(basic + 12);
    at += 4 + length + 4;
    unsigned char extended[2];
    for (int k = 0; k < 16 && readAt(fd, at, extended, 2) == 2; ++k) {  // extended headers
      at += 2;
      if (le16(extended) == 0) break;
      at += le16(extended) + 4;
    }
    if (n == 0) {
      if (type != 2) break;  // every archive begins with its main header
      continue;
    }
    at += packed;
    if (at > size) break;
    // binary and text members; not one continued from another volume
    if ((type == 0 || type == 1) && !(flags & 0x08) && firstSize < static_cast<int>(length))
      noteMember(found, boundedName(basic + firstSize, length - firstSize), flags & 0x01, n - 1);
  }
  found.damaged = true;
  return found;
}

SelfExtracting selfExtracting(int fd) {
  SelfExtracting found;
  std::vector<unsigned char> block(SniffBytes);
  std::size_t head = readAt(fd, 0, block.data(), block.size());
  // a real stub holds a few chance marks at most; twice the bytes read is plenty
  std::size_t crcBudget = 2 * head;
  for (std::size_t i = 0; i + 4 <= head; ++i) {
    const unsigned char* p = &block[i];
    std::size_t left = head - i;
    StubbedArchive kind = arjMainHeaderAt(p, left, crcBudget) ? StubbedArchive::Arj
                          : rarMarkAt(p, left)     ? StubbedArchive::Rar
                          : lhaHeaderAt(p, left)   ? StubbedArchive::Lha
                                                   : StubbedArchive::None;
    if (kind != StubbedArchive::None) {
      found.crcBytes = 2 * head - crcBudget;
      found.kind = kind;
      found.start = static_cast<std::int64_t>(i);
      return found;
    }
  }
  found.crcBytes = 2 * head - crcBudget;
  // A ZIP's end record lies within the last 64 KiB (22 bytes and a comment).
  std::int64_t size = fileSize(fd);
  std::int64_t tailStart = size > static_cast<std::int64_t>(SniffBytes) ? size - static_cast<std::int64_t>(SniffBytes) : 0;
  std::size_t tail = tailStart == 0 ? head : readAt(fd, tailStart, block.data(), block.size());
  for (std::size_t i = tail >= 22 ? tail - 22 + 1 : 0; i-- > 0;) {
    const unsigned char* p = &block[i];
    if (std::memcmp(p, "PK\x05\x06", 4) == 0 && i + 22 + le16(p + 20) <= tail) {
      found.kind = StubbedArchive::Zip;
      return found;
    }
  }
  return found;
}
