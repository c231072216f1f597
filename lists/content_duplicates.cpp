// Files of equal size and CRC-32, whatever their names, on a board of any
// length. Every entry's file length goes into a record of 16 bytes, sorted
// aside in bounded memory; only the entries whose lengths collide are read
// again for their names and files, and only files whose length another
// file has are read, each once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <tuple>

#include "lists/duplicates.h"
#include "lists/list_writer.h"
#include "lists/spilled_records.h"
#include "platform/dosfs.h"

namespace {
// An entry whose file is there, by the file's length.
struct Sized {
  uint64_t length;
  uint32_t area;  // index into the areas read
  uint32_t line;
};
struct ByLength {
  bool operator()(const Sized& a, const Sized& b) const {
    return std::tie(a.length, a.area, a.line) < std::tie(b.length, b.area, b.line);
  }
};
struct ByPlace {
  bool operator()(const Sized& a, const Sized& b) const { return std::tie(a.area, a.line) < std::tie(b.area, b.line); }
};

// An entry whose file's length another entry's file has.
struct Candidate {
  uint64_t length;
  uint64_t device, inode;  // the file, however many entries name it
  uint32_t crc;
  uint32_t area, line;
  char name[16];  // as listed, upper-cased (at most 12 characters)
};
struct ByFile {
  bool operator()(const Candidate& a, const Candidate& b) const {
    return std::tie(a.length, a.device, a.inode, a.area, a.line) < std::tie(b.length, b.device, b.inode, b.area, b.line);
  }
};
struct ByContent {
  bool operator()(const Candidate& a, const Candidate& b) const {
    return std::tie(a.length, a.crc, a.area, a.line) < std::tie(b.length, b.crc, b.area, b.line);
  }
};
bool sameFile(const Candidate& a, const Candidate& b) { return a.device == b.device && a.inode == b.inode; }

// The host directory listed names can be put straight behind; empty when
// every name is to be looked up as the pass looks it up.
std::string directoryHost(const ExportArea& area) {
  const std::string& path = area.downloadPath;
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) return "";
  return hostPath(path);
}

// An area's download directory, held open when names can be put straight
// behind it, so that a name spelled as on the disk costs one stat and the
// directory's names are never read for it.
struct AreaDirectory {
  int directory = -1;
  AreaDirectory(const AreaDirectory&) = delete;
  AreaDirectory& operator=(const AreaDirectory&) = delete;
  explicit AreaDirectory(const ExportArea& area) {
    std::string host = directoryHost(area);
    if (!host.empty()) directory = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  ~AreaDirectory() {
    if (directory >= 0) close(directory);
  }
};

// The plain file an entry names; false when there is none.
bool statListedFile(const ExportArea& area, const AreaDirectory& dir, const std::string& name, struct stat& st) {
  if (!isSingleFileName(name)) return false;
  if (dir.directory >= 0 && fstatat(dir.directory, name.c_str(), &st, 0) == 0) return S_ISREG(st.st_mode);
  if (!lookUpListedFile(area.downloadPath + name).plain) return false;
  std::string host = hostPath(area.downloadPath + name);
  return !host.empty() && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The length of the plain file an entry names; 0 when there is none.
uint64_t listedLength(const ExportArea& area, const AreaDirectory& dir, const std::string& name) {
  if (!isSingleFileName(name)) return 0;
  struct stat st {};
  if (dir.directory >= 0 && fstatat(dir.directory, name.c_str(), &st, 0) == 0)
    return S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  ListedFile file = lookUpListedFile(area.downloadPath + name);
  return file.plain && file.length > 0 ? static_cast<uint64_t>(file.length) : 0;
}

// Every entry of the chosen areas whose file is there and not empty (empty
// files are all alike), by length; false when a listing could not be read.
bool gatherLengths(const ExportBoard& board, std::vector<ExportArea>& areas, SpilledRecords<Sized, ByLength>& sizes) {
  bool allRead = true;
  for (int number : board.areas) {
    ExportArea area;
    ListingReader reader;
    if (!openDuplicatesArea(number, board.displayPath, area, reader)) {
      allRead = false;
      continue;
    }
    areas.push_back(area);
    AreaDirectory dir(area);
    ListedEntry entry;
    while (nextListedEntry(reader, entry))
      if (uint64_t length = listedLength(area, dir, entry.name))
        addRecord(sizes, Sized{length, static_cast<uint32_t>(areas.size() - 1), entry.line});
    if (listingReadFailed(reader)) allRead = false;
    closeListing(reader);
  }
  return allRead;
}

// The entries whose length another entry has, in listing order.
void collidingLengths(SpilledRecords<Sized, ByLength>& sizes, SpilledRecords<Sized, ByPlace>& colliding) {
  finishRecords(sizes);
  Sized previous{}, r{};
  bool any = false, previousTaken = false;
  while (nextRecord(sizes, r)) {
    bool collides = any && r.length == previous.length;
    if (collides && !previousTaken) addRecord(colliding, previous);
    if (collides) addRecord(colliding, r);
    previousTaken = collides;
    previous = r;
    any = true;
  }
}

// The file of one colliding entry, as a candidate.
bool identify(const ExportArea& area, const AreaDirectory& dir, const ListedEntry& entry, const Sized& sized,
              Candidate& c) {
  struct stat st {};
  if (!statListedFile(area, dir, entry.name, st)) return false;
  c = Candidate{};
  c.length = sized.length;
  c.device = static_cast<uint64_t>(st.st_dev);
  c.inode = static_cast<uint64_t>(st.st_ino);
  c.area = sized.area;
  c.line = sized.line;
  std::memcpy(c.name, entry.name.data(), std::min(entry.name.size(), sizeof c.name - 1));
  return true;
}

// The colliding entries' names and files, read again from the listings.
bool identifyFiles(const std::vector<ExportArea>& areas, SpilledRecords<Sized, ByPlace>& colliding,
                   SpilledRecords<Candidate, ByFile>& files) {
  finishRecords(colliding);
  Sized next{};
  bool more = nextRecord(colliding, next), allRead = true;
  for (uint32_t a = 0; more && a < areas.size(); ++a) {
    ListingReader reader;
    std::string error;
    if (next.area == a && !openListing(areas[a], reader, error)) {
      std::fprintf(stderr, "rezevori: area %d %s: cannot read %s: %s\n", areas[a].number,
                   glyphText(areas[a].name).c_str(), glyphText(areas[a].listing).c_str(), error.c_str());
      allRead = false;
    }
    AreaDirectory dir(areas[a]);
    ListedEntry entry;
    while (more && next.area == a && reader.file && nextListedEntry(reader, entry)) {
      while (more && next.area == a && next.line < entry.line) more = nextRecord(colliding, next);
      Candidate c;
      if (more && next.area == a && next.line == entry.line && identify(areas[a], dir, entry, next, c))
        addRecord(files, c);
    }
    while (more && next.area == a) more = nextRecord(colliding, next);
    closeListing(reader);
  }
  return allRead && !colliding.failed;
}

// Hands on the records of `in` (sorted by group, within it by file) of each
// group that holds two files or more, in order, the first of a group marked.
template <class Less, class SameGroup, class Take>
bool groupsOfTwoFiles(SpilledRecords<Candidate, Less>& in, SameGroup sameGroup, Take take) {
  finishRecords(in);
  SpilledRecords<Candidate, Less> first;  // the group's records of its first file, until another comes
  Candidate r{}, head{};
  bool any = false, twoFiles = false, ok = true;
  while (nextRecord(in, r)) {
    if (!any || !sameGroup(head, r)) {
      resetRecords(first);
      head = r;
      twoFiles = false;
      any = true;
    }
    if (twoFiles) {
      take(r, false);
    } else if (sameFile(head, r)) {
      addRecord(first, r);
    } else {
      twoFiles = true;
      finishRecords(first);
      Candidate p{};
      for (bool opening = true; nextRecord(first, p); opening = false) take(p, opening);
      ok = ok && !first.failed;
      take(r, false);
    }
  }
  return ok && !in.failed;
}

// A candidate's file opened for reading, spelled as on the disk.
int openCandidate(const ExportArea& area, const std::string& directoryHost, const Candidate& c) {
  int fd = -1;
  if (!directoryHost.empty()) fd = open((directoryHost + "/" + c.name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::string host = hostPath(area.downloadPath + c.name);
    if (!host.empty()) fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  return fd;
}

// The CRC-32 of a file, as zip archives store it; false with errno set
// when it cannot be read as a regular file.
bool fileCrc(int fd, uint32_t& crc) {
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0;
  if (ok && !S_ISREG(st.st_mode)) {
    errno = EISDIR;  // replaced by something that is no file since it was looked at
    ok = false;
  }
  uLong c = crc32(0, nullptr, 0);
  unsigned char chunk[1 << 16];
  for (ssize_t got; ok && (got = read(fd, chunk, sizeof chunk)) != 0;) {
    if (got < 0) {
      ok = errno == EINTR;
      continue;
    }
    c = crc32(c, chunk, static_cast<uInt>(got));
  }
  int reason = errno;
  close(fd);
  errno = reason;
  crc = static_cast<uint32_t>(c);
  return ok;
}

// The CRC of every file whose length another file has, each read once.
bool readContents(const std::vector<ExportArea>& areas, SpilledRecords<Candidate, ByFile>& files,
                  SpilledRecords<Candidate, ByContent>& contents) {
  std::vector<std::string> directories;
  for (const ExportArea& area : areas) directories.push_back(directoryHost(area));
  Candidate file{};
  bool readable = false;
  int reason = 0;
  auto sameLength = [](const Candidate& a, const Candidate& b) { return a.length == b.length; };
  return groupsOfTwoFiles(files, sameLength, [&](Candidate c, bool opening) {
    if (opening || !sameFile(file, c)) {
      file = c;
      readable = fileCrc(openCandidate(areas[c.area], directories[c.area], c), file.crc);
      reason = errno;
    }
    if (!readable) {
      std::string dosName = glyphText(areas[c.area].downloadPath + c.name);
      std::fprintf(stderr, "rezevori: %s cannot be read: %s\n", dosName.c_str(), std::strerror(reason));
      return;
    }
    c.crc = file.crc;
    addRecord(contents, c);
  });
}
}  // namespace

std::size_t writeSameContents(const ExportBoard& board, FILE* out, bool& allRead) {
  std::vector<ExportArea> areas;
  SpilledRecords<Candidate, ByContent> contents;
  bool failedAside = false;
  {
    SpilledRecords<Sized, ByLength> sizes;
    SpilledRecords<Sized, ByPlace> colliding;
    SpilledRecords<Candidate, ByFile> files;
    if (!gatherLengths(board, areas, sizes)) allRead = false;
    collidingLengths(sizes, colliding);
    if (!identifyFiles(areas, colliding, files)) allRead = false;
    if (!readContents(areas, files, contents)) allRead = false;
    failedAside = sizes.failed || colliding.failed || files.failed;
  }
  std::size_t blocks = 0;
  auto sameContent = [](const Candidate& a, const Candidate& b) { return a.length == b.length && a.crc == b.crc; };
  bool read = groupsOfTwoFiles(contents, sameContent, [&](const Candidate& c, bool opening) {
    std::string text;
    if (opening) {
      char crc[16];
      std::snprintf(crc, sizeof crc, "%08X", c.crc);
      text = joined({blocks++ ? "\n" : "", groupedNumber(c.length), " bytes, CRC-32 ", crc, "\n"});
    }
    const ExportArea& area = areas[c.area];
    text += joined({"  ", glyphText(area.downloadPath + c.name), ": ", whereListed(area, c.line), "\n"});
    std::fputs(text.c_str(), out);
  });
  if (!read) allRead = false;
  failedAside = failedAside || contents.failed;
  if (failedAside)
    std::fprintf(stderr, "rezevori: the entries set aside in a temporary file could not be read back\n");
  return blocks;
}
