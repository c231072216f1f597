#include "platform/dosfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/ascii.h"
#include "platform/shortage.h"

DosNamesState dosNames;

namespace {
constexpr std::size_t DirentBufferBytes = 32768;
// A file system that keeps whole seconds may keep two: FAT does.
constexpr long long CoarseTimeSeconds = 2;
// Room kept for the names a pass makes itself (backup, temporary listing):
// slots in the table, bytes for the names.
constexpr std::size_t OwnNameRoom = 8;
constexpr std::size_t OwnNameBytes = 1024;

bool sameTime(const DirectoryNames& d, const struct stat& st) {
  return d.modifiedSeconds == st.st_mtim.tv_sec && d.modifiedNanoseconds == st.st_mtim.tv_nsec;
}

void setTime(DirectoryNames& d, const struct stat& st) {
  d.modifiedSeconds = st.st_mtim.tv_sec;
  d.modifiedNanoseconds = st.st_mtim.tv_nsec;
}

// FNV-1a over the upper-cased bytes, mixed so that the high bits, which pick
// the slot, depend on every byte.
uint32_t foldedHash(const char* name, std::size_t length) {
  uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < length; ++i) h = (h ^ static_cast<uint8_t>(upperAscii(name[i]))) * 16777619u;
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

// The high four bits of a name's type byte hold bits of its folded hash
// that the slot does not depend on: most names met on the way to another
// are passed over on that byte alone. d_type needs the low four.
constexpr unsigned TypeBits = 0x0F;

unsigned char foldTag(uint32_t hash) { return static_cast<unsigned char>((hash & 0x0F) << 4); }

unsigned char typeOf(char typeByte) { return static_cast<unsigned char>(typeByte) & TypeBits; }

std::size_t firstSlot(uint32_t hash, std::size_t slotCount) {
  return static_cast<std::size_t>((static_cast<uint64_t>(hash) * slotCount) >> 32);
}

// A table two thirds full at most: short probe runs at a third less memory
// than a power of two would take. It keeps room for the few names a pass
// adds itself, so that adding them takes no second table beside the first.
void indexNames(DirectoryNames& d, std::size_t count) {
  const std::size_t least = count + count / 2 + 1;
  if (d.slots.size() < least || d.slots.size() > 2 * least + OwnNameRoom)
    d.slots.assign(least + OwnNameRoom, 0);
  else
    std::fill(d.slots.begin(), d.slots.end(), 0);
  const std::size_t slotCount = d.slots.size();
  for (std::size_t at = 0; at < d.names.size();) {
    const char* name = d.names.data() + at + 1;
    std::size_t length = std::strlen(name);
    uint32_t hash = foldedHash(name, length);
    std::size_t i = firstSlot(hash, slotCount);
    while (d.slots[i]) i = i + 1 == slotCount ? 0 : i + 1;
    d.slots[i] = static_cast<uint32_t>(at + 1);
    d.names[at] = static_cast<char>(typeOf(d.names[at]) | foldTag(hash));
    at += length + 2;
  }
}

struct timespec coarseNow() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

// Whether a change at `now` could leave the directory's time as it is: the
// clock has not yet moved past the time the directory was last changed.
bool sameMoment(const DirectoryNames& d, const struct timespec& now) {
  if (d.modifiedNanoseconds == 0) return d.modifiedSeconds + CoarseTimeSeconds >= now.tv_sec;
  return d.modifiedSeconds > now.tv_sec || (d.modifiedSeconds == now.tv_sec && d.modifiedNanoseconds >= now.tv_nsec);
}

// Reads every name of the open directory from its start.
void readNames(DirectoryNames& d, int fd) {
  // The clock first: a change after it moves the directory's time past it.
  struct timespec readAt = coarseNow();
  struct stat st {};
  fstat(fd, &st);
  d.names.clear();
  // The directory's size is at least what its names take on the usual file
  // systems; room reserved and not written costs no memory.
  d.names.reserve(static_cast<std::size_t>(st.st_size > 4096 ? st.st_size : 4096) + OwnNameBytes);
  std::size_t count = 0;
  alignas(8) char buffer[DirentBufferBytes];
  if (lseek(fd, 0, SEEK_SET) == 0) {
    for (;;) {
      ssize_t got = getdents64(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t pos = 0; pos < got;) {
        const auto* e = reinterpret_cast<const struct dirent64*>(buffer + pos);
        pos += e->d_reclen;
        std::size_t length = std::strlen(e->d_name);
        d.names.push_back(static_cast<char>(e->d_type));
        d.names.insert(d.names.end(), e->d_name, e->d_name + length + 1);
        ++count;
      }
    }
  }
  indexNames(d, count);
  setTime(d, st);
  d.racy = sameMoment(d, readAt);
  d.ownChanges = false;
  d.checkedSeconds = readAt.tv_sec;
  d.checkedNanoseconds = readAt.tv_nsec;
}

// Whether the coarse clock has ticked since the directory's time was last
// looked at; the look is counted as done now.
bool tickPassed(DirectoryNames& d) {
  struct timespec now = coarseNow();
  if (now.tv_sec == d.checkedSeconds && now.tv_nsec == d.checkedNanoseconds) return false;
  d.checkedSeconds = now.tv_sec;
  d.checkedNanoseconds = now.tv_nsec;
  return true;
}

struct NameMatch {
  const char* name = nullptr;  // the spelling on the disk; null when nothing matches
  unsigned char type = DT_UNKNOWN;
  bool exact = false;
};

bool sameFolded(const char* candidate, const char* name, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    if (candidate[i] == 0 || upperAscii(candidate[i]) != upperAscii(name[i])) return false;
  return candidate[length] == 0;
}

// The exact name when it is there, else the first case-insensitive match in
// byte order.
NameMatch findName(const DirectoryNames& d, const char* name, std::size_t length) {
  NameMatch best;
  const std::size_t slotCount = d.slots.size();
  if (slotCount == 0) return best;
  const uint32_t hash = foldedHash(name, length);
  const unsigned char tag = foldTag(hash);
  for (std::size_t i = firstSlot(hash, slotCount); d.slots[i]; i = i + 1 == slotCount ? 0 : i + 1) {
    const char* entry = d.names.data() + d.slots[i] - 1;
    const char* candidate = entry + 1;
    if ((static_cast<unsigned char>(entry[0]) & ~TypeBits) != tag || !sameFolded(candidate, name, length)) continue;
    if (std::memcmp(candidate, name, length) == 0) return {candidate, typeOf(entry[0]), true};
    if (!best.name || std::strcmp(candidate, best.name) < 0) best = {candidate, typeOf(entry[0]), false};
  }
  return best;
}

DirectoryNames* knownDirectory(const std::string& host) {
  for (DirectoryNames& d : dosNames.directories)
    if (d.host == host) return &d;
  return nullptr;
}

DirectoryNames& newDirectory(const std::string& host) {
  DirectoryNames& d = dosNames.directories.emplace_back();
  d.host = host;
  return d;
}

void dropDirectory(const std::string& host) {
  auto& all = dosNames.directories;
  for (auto it = all.begin(); it != all.end(); ++it)
    if (it->host == host) {
      if (it->fd >= 0) close(it->fd);
      all.erase(it);
      return;
    }
}

// The listing of a directory named by its host path, read again when its
// modification time has moved or the names were read in the moment of a
// change.
const DirectoryNames* listDirectory(const std::string& dir) {
  struct stat st;
  DirectoryNames* d = knownDirectory(dir);
  if (d && d->fd >= 0) {
    // Kept open for the pass's lookups: read through it, nothing opened.
    if (fstat(d->fd, &st) != 0) return nullptr;
    if (!sameTime(*d, st) || d->racy) readNames(*d, d->fd);
    return d;
  }
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  if (d && sameTime(*d, st) && !d->racy) return d;
  if (!d) d = &newDirectory(dir);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // Not kept as an empty directory: for want of descriptors it is read
    // at the next look, and a caller that looks again learns the shortage.
    noteShortage(errno);
    return nullptr;
  }
  readNames(*d, fd);
  close(fd);
  return d;
}

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The spelling on the disk of one component inside dir, or the component as
// given when nothing matches.
std::string matchComponent(const std::string& dir, const std::string& name) {
  if (name == "." || name == "..") return name;
  struct stat st;
  std::string exact = joinPath(dir.empty() ? "." : dir, name);
  if (lstat(exact.c_str(), &st) == 0) return name;
  if (const DirectoryNames* listing = listDirectory(dir.empty() ? "." : dir)) {
    NameMatch m = findName(*listing, name.data(), name.size());
    if (m.name) return m.name;
  }
  return name;
}

std::string driveRoot(char letter) {
  const char* env = std::getenv("REZEVORI_DRIVES");
  if (!env) return {};
  std::string spec = env;
  std::size_t pos = 0;
  while (pos <= spec.size()) {
    std::size_t end = spec.find(';', pos);
    if (end == std::string::npos) end = spec.size();
    std::string item = spec.substr(pos, end - pos);
    if (item.size() >= 2 && item[1] == '=' &&
        upperAscii(item[0]) == upperAscii(letter))
      return item.substr(2);
    pos = end + 1;
  }
  return {};
}

void forgetDirectoryOf(const std::string& hostName) {
  std::size_t slash = hostName.rfind('/');
  dropDirectory(slash == std::string::npos ? "." : hostName.substr(0, slash == 0 ? 1 : slash));
}

// Where the directory part of a DOS name ends: behind its last separator, or
// behind a drive colon when there is none.
std::size_t directoryPrefixLength(const std::string& dosName) {
  std::size_t slash = dosName.find_last_of("\\/");
  if (slash != std::string::npos) return slash + 1;
  if (dosName.size() >= 2 && dosName[1] == ':' && isAsciiLetter(dosName[0])) return 2;
  return 0;
}

// The host directory of a DOS prefix, resolved once until the directories
// are forgotten. One that a shortage kept from its spellings is not kept,
// and `shortage` tells of it.
const std::string& resolvedHost(const std::string& dosName, std::size_t prefixLength, bool& shortage) {
  shortage = false;
  for (const ResolvedDirectory& r : dosNames.resolved)
    if (r.dosPrefix.size() == prefixLength && dosName.compare(0, prefixLength, r.dosPrefix) == 0) return r.host;
  clearStartShortage();
  std::string host = prefixLength == 0 ? std::string(1, '.') : hostPath(dosName.substr(0, prefixLength));
  if (host.size() > 1 && host.back() == '/') host.pop_back();
  shortage = lastStartShortage() != 0;
  static std::string unkept;  // the pass's thread alone looks listed files up
  if (shortage) return unkept = host;
  dosNames.resolved.push_back({dosName.substr(0, prefixLength), std::move(host)});
  return dosNames.resolved.back().host;
}

// The directory kept open for lookups, its names read; null when it cannot
// be opened. `fresh` tells whether the names were read just now.
DirectoryNames* lookupDirectory(const std::string& host, bool& fresh) {
  fresh = false;
  if (host.empty()) return nullptr;
  DirectoryNames* d = knownDirectory(host);
  if (d && d->fd >= 0) return d;
  int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return nullptr;
  }
  if (!d) d = &newDirectory(host);
  d->fd = fd;
  // Names read for hostPath are kept when the directory's time says so.
  if (d->slots.empty() || !sameTime(*d, st) || d->racy) {
    readNames(*d, fd);
    fresh = true;
  }
  return d;
}

// Reads the names again when the directory has changed since they were
// read, or when they were read in the moment of a change: another change in
// that moment would leave its time as it is; for a name not found, also
// when the table holds names of the program's own. True when they were read
// again.
bool catchUp(DirectoryNames& d, bool nameMissing) {
  struct stat st;
  if (fstat(d.fd, &st) != 0) return false;
  if (sameTime(d, st) && !d.racy && !(nameMissing && d.ownChanges)) return false;
  readNames(d, d.fd);
  return true;
}

enum class Look { Found, NotPlain, Vanished };

void takeFacts(ListedFile& file, const struct stat& st) {
  file.plain = true;
  file.length = static_cast<long long>(st.st_size);
  file.modified = static_cast<long long>(st.st_mtime);
}

// One look at a name the listing holds: its status, links followed. Nothing
// is opened, so a FIFO put there cannot hold the pass, and what the directory
// says is neither a file nor a link is not looked at at all. A file the
// system would not open for us has its length and date all the same.
Look examine(const DirectoryNames& d, const NameMatch& m, ListedFile& file) {
  if (m.type != DT_REG && m.type != DT_LNK && m.type != DT_UNKNOWN) return Look::NotPlain;
  struct stat st;
  if (fstatat(d.fd, m.name, &st, 0) != 0) return errno == ENOENT || errno == ENOTDIR ? Look::Vanished : Look::NotPlain;
  if (!S_ISREG(st.st_mode)) return Look::NotPlain;
  takeFacts(file, st);
  return Look::Found;
}
}  // namespace

std::string hostPath(const std::string& dosName) {
  std::string rest = dosName;
  std::string dir;
  if (rest.size() >= 2 && rest[1] == ':' && isAsciiLetter(rest[0])) {
    dir = driveRoot(rest[0]);
    if (dir.empty()) return {};
    rest = rest.substr(2);
    if (!dir.empty() && dir.back() != '/') dir += '/';
  } else if (!rest.empty() && (rest[0] == '/' || rest[0] == '\\')) {
    dir.push_back('/');
  }
  std::string result = dir;
  std::size_t pos = 0;
  while (pos < rest.size()) {
    std::size_t end = rest.find_first_of("\\/", pos);
    if (end == std::string::npos) end = rest.size();
    std::string component = rest.substr(pos, end - pos);
    if (!component.empty()) {
      std::string parent = result;
      if (parent.size() > 1 && parent.back() == '/') parent.pop_back();
      result = joinPath(result, matchComponent(parent, component));
    }
    if (end < rest.size() && (result.empty() || result.back() != '/')) result += '/';
    pos = end + 1;
  }
  return result;
}

bool isPlainFile(const std::string& dosName) {
  std::string host = hostPath(dosName);
  if (host.empty() || host.back() == '/') return false;
  std::size_t slash = host.rfind('/');
  std::string base = slash == std::string::npos ? host : host.substr(slash + 1);
  if (base.empty() || base[0] == '.') return false;
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

ListedFile lookUpListedFile(const std::string& dosName) {
  ListedFile file;
  const std::size_t prefixLength = directoryPrefixLength(dosName);
  const char* base = dosName.c_str() + prefixLength;
  const std::size_t baseLength = dosName.size() - prefixLength;
  // No name, or a hidden one (".", ".." included): not a plain file.
  if (baseLength == 0 || base[0] == '.') return file;
  bool fresh, shortage;
  const std::string& host = resolvedHost(dosName, prefixLength, shortage);
  DirectoryNames* d = shortage ? nullptr : lookupDirectory(host, fresh);
  if (!d) {
    file.unknown = shortage || (!host.empty() && startShortage(errno));
    return file;
  }
  NameMatch m = findName(*d, base, baseLength);
  // A regular file under the exact name needs no word from the directory.
  if (m.exact && examine(*d, m, file) == Look::Found) return file;
  file = ListedFile{};
  // Another spelling holds while the names are what the directory holds:
  // its time is looked at once per clock tick, and at once for a name the
  // table does not have.
  bool current = fresh;
  if (!fresh && (!m.name || tickPassed(*d)) && catchUp(*d, !m.name)) {
    current = true;
    m = findName(*d, base, baseLength);
  }
  if (!m.name) return file;
  Look look = examine(*d, m, file);
  if (look == Look::Vanished && !current) {  // renamed or removed since the names were read
    readNames(*d, d->fd);
    m = findName(*d, base, baseLength);
    look = m.name ? examine(*d, m, file) : Look::Vanished;
  }
  if (look != Look::Found) file = ListedFile{};
  return file;
}

void noteOwnName(const std::string& hostName) {
  std::size_t slash = hostName.rfind('/');
  std::string dir = slash == std::string::npos ? "." : hostName.substr(0, slash == 0 ? 1 : slash);
  const char* base = hostName.c_str() + (slash == std::string::npos ? 0 : slash + 1);
  DirectoryNames* d = knownDirectory(dir);
  if (!d) return;
  struct stat st;
  if (d->slots.empty() || (d->fd >= 0 ? fstat(d->fd, &st) : stat(dir.c_str(), &st)) != 0) {
    dropDirectory(dir);
    return;
  }
  if (!findName(*d, base, std::strlen(base)).exact) {
    d->names.push_back(static_cast<char>(DT_REG));
    d->names.insert(d->names.end(), base, base + std::strlen(base) + 1);
    std::size_t count = 0;
    for (std::size_t at = 0; at < d->names.size(); at += std::strlen(d->names.data() + at + 1) + 2) ++count;
    indexNames(*d, count);
  }
  setTime(*d, st);
  d->ownChanges = true;
}

std::vector<std::string> namesBeginningWith(const std::string& hostDirectory, const std::string& prefix) {
  std::vector<std::string> found;
  const DirectoryNames* d = listDirectory(hostDirectory);
  if (!d) return found;
  for (std::size_t at = 0; at < d->names.size();) {
    const char* name = d->names.data() + at + 1;
    std::size_t length = std::strlen(name);
    if (length >= prefix.size() && prefix.compare(0, prefix.size(), name, prefix.size()) == 0) found.emplace_back(name);
    at += length + 2;
  }
  return found;
}

bool isRegularNoLink(const std::string& hostName) {
  struct stat st;
  return lstat(hostName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FILE* dosOpenRead(const std::string& dosName) {
  std::string host = hostPath(dosName);
  if (host.empty()) return nullptr;
  return std::fopen(host.c_str(), "rbe");
}

FILE* dosCreate(const std::string& dosName) {
  std::string host = hostPath(dosName);
  if (host.empty() || host.back() == '/') return nullptr;
  FILE* f = std::fopen(host.c_str(), "wbe");
  forgetDirectoryOf(host);
  return f;
}

bool dosDelete(const std::string& dosName) {
  std::string host = hostPath(dosName);
  if (host.empty()) return false;
  bool ok = unlink(host.c_str()) == 0;
  forgetDirectoryOf(host);
  return ok;
}

bool dosRename(const std::string& fromDosName, const std::string& toDosName) {
  std::string from = hostPath(fromDosName), to = hostPath(toDosName);
  if (from.empty() || to.empty()) return false;
  bool ok = std::rename(from.c_str(), to.c_str()) == 0;
  forgetDirectoryOf(from);
  forgetDirectoryOf(to);
  return ok;
}

bool fatDateFromTime(long long unixTime, uint16_t& stamp) {
  time_t t = static_cast<time_t>(unixTime);
  struct tm local;
  if (!localtime_r(&t, &local)) return false;
  int year = local.tm_year + 1900;
  if (year < 1980 || year > 2107) return false;
  stamp = static_cast<uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  return true;
}

bool fileDateStamp(FILE* file, uint16_t& stamp) {
  struct stat st;
  if (!file || fstat(fileno(file), &st) != 0) return false;
  return fatDateFromTime(static_cast<long long>(st.st_mtime), stamp);
}

void forgetDirectories() {
  for (DirectoryNames& d : dosNames.directories)
    if (d.fd >= 0) close(d.fd);
  dosNames = DosNamesState{};
}

void forgetWorkingDirectory() {
  dropDirectory(".");
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd)) dropDirectory(cwd);
}
