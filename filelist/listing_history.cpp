#include "filelist/listing_history.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <cstdio>
#include <cstdlib>

namespace {
std::string timeName() {
  std::time_t now = std::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

bool makeFolder(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    std::string part = slash == std::string::npos ? path : path.substr(0, slash);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool copyInto(int from, long long length, int to) {
  char chunk[1 << 16];
  for (long long at = 0; at < length;) {
    std::size_t want = static_cast<std::size_t>(std::min<long long>(sizeof chunk, length - at));
    ssize_t got = pread(from, chunk, want, at);
    if (got <= 0 || write(to, chunk, static_cast<std::size_t>(got)) != got) return false;
    at += got;
  }
  return fsync(to) == 0 || errno == EINVAL;
}

// Names sort as times do; ".2" and on follow the first of their second.
bool olderName(const std::string& a, const std::string& b) {
  std::string ta = a.substr(0, 19), tb = b.substr(0, 19);
  if (ta != tb) return ta < tb;
  auto serial = [](const std::string& n) { return n.size() > 20 ? std::atoi(n.c_str() + 20) : 1; };
  return serial(a) < serial(b);
}

std::vector<std::string> itemNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (struct dirent* e = readdir(d))
      if (std::strlen(e->d_name) >= 19 && e->d_name[4] == '-' && e->d_name[10] == 'T') names.emplace_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end(), olderName);
  return names;
}
}  // namespace

std::string historyFolder(const std::string& historyDirectory, const char* areaNumber) {
  return historyDirectory + "/area" + areaNumber;
}

namespace {
bool sameFile(int fd, const std::string& host) {
  struct stat a {}, b {};
  return !host.empty() && fstat(fd, &a) == 0 && lstat(host.c_str(), &b) == 0 && S_ISREG(b.st_mode) &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A new name in the folder for the time now, linked from `from`; empty on
// failure.
std::string linkNewItem(const std::string& folder, const std::string& from) {
  std::string base = folder + "/" + timeName(), name = base;
  for (int serial = 2; serial < 1000; ++serial) {
    if (link(from.c_str(), name.c_str()) == 0) return name;
    if (errno != EEXIST) return {};
    name = base + "." + std::to_string(serial);
  }
  return {};
}

// A synced copy under a hidden name first: a run killed while copying
// never leaves a cut listing among the ones --restore offers.
std::string copiedItem(int fd, long long length, const std::string& folder) {
  std::string partial = folder + "/.partial-" + std::to_string(getpid());
  unlink(partial.c_str());
  int out = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) return {};
  bool ok = copyInto(fd, length, out);
  if (close(out) != 0) ok = false;
  std::string name = ok ? linkNewItem(folder, partial) : std::string();
  int error = errno;
  unlink(partial.c_str());
  errno = error;
  return name;
}
}  // namespace

bool keepInHistory(int fd, long long length, const std::string& folder, int keep, const std::string& linkFrom,
                   std::string& error, std::string& kept) {
  if (!makeFolder(folder)) {
    error = folder + ": " + std::strerror(errno);
    return false;
  }
  // The backup is often the replaced listing itself: a link costs no copy.
  std::string name = sameFile(fd, linkFrom) ? linkNewItem(folder, linkFrom) : std::string();
  if (name.empty()) name = copiedItem(fd, length, folder);
  if (name.empty()) {
    error = folder + ": " + std::strerror(errno ? errno : EIO);
    return false;
  }
  kept = name;
  std::vector<std::string> names = itemNames(folder);
  for (std::size_t i = 0; keep >= 0 && names.size() - i > static_cast<std::size_t>(keep); ++i)
    unlink((folder + "/" + names[i]).c_str());
  return true;
}

namespace {
constexpr const char* BackupHashes = "backup-hashes";
constexpr std::size_t BackupHashesKept = 4;

std::vector<std::string> backupHashLines(const std::string& folder) {
  std::vector<std::string> lines;
  if (FILE* f = std::fopen((folder + "/" + BackupHashes).c_str(), "re")) {
    char line[128];
    while (std::fgets(line, sizeof line, f)) lines.emplace_back(line);
    std::fclose(f);
  }
  return lines;
}

std::string backupHashLine(uint64_t hash, long long size) {
  char line[64];
  std::snprintf(line, sizeof line, "%016llx %lld\n", static_cast<unsigned long long>(hash), size);
  return line;
}
}  // namespace

// The newest last; replaced whole through a rename, so a reader never sees
// half of it.
void recordBackupHash(const std::string& folder, uint64_t hash, long long size) {
  if (!makeFolder(folder)) return;
  std::vector<std::string> lines = backupHashLines(folder);
  lines.push_back(backupHashLine(hash, size));
  if (lines.size() > BackupHashesKept) lines.erase(lines.begin(), lines.end() - BackupHashesKept);
  std::string partial = folder + "/.partial-" + std::to_string(getpid());
  int out = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) return;
  bool ok = true;
  for (const std::string& line : lines) ok = ok && write(out, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ok = (fsync(out) == 0 || errno == EINVAL) && ok;
  if (close(out) != 0) ok = false;
  if (!ok || std::rename(partial.c_str(), (folder + "/" + BackupHashes).c_str()) != 0) unlink(partial.c_str());
}

BackupCheck checkBackupHash(const std::string& folder, uint64_t hash, long long size) {
  std::vector<std::string> lines = backupHashLines(folder);
  if (lines.empty()) return BackupCheck::NotRecorded;
  return std::find(lines.begin(), lines.end(), backupHashLine(hash, size)) != lines.end() ? BackupCheck::Matches
                                                                                      : BackupCheck::Differs;
}

std::vector<HistoryItem> historyOf(const std::string& folder) {
  std::vector<HistoryItem> items;
  for (const std::string& name : itemNames(folder)) {
    HistoryItem item{name, folder + "/" + name, 0};
    struct stat st {};
    if (lstat(item.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    item.bytes = st.st_size;
    items.push_back(item);
  }
  return items;
}
