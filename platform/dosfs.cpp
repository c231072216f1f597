#include "platform/dosfs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <vector>

#include "platform/ascii.h"

namespace {
// Directory listings, so that a pass over thousands of entries reads each
// download directory once. An entry is dropped when the directory's
// modification time changes or the program changes the directory itself.
struct CachedDirectory {
  struct timespec mtime {};
  std::vector<std::string> names;  // sorted by bytes
  // Upper-cased names with their index in `names`, sorted: the first entry of
  // a key is its first case-insensitive match in byte order.
  std::vector<std::pair<std::string, std::size_t>> folded;
};

std::map<std::string, CachedDirectory> directoryCache;

bool sameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

const CachedDirectory* listDirectory(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  auto it = directoryCache.find(dir);
  if (it != directoryCache.end() && sameTime(it->second.mtime, st.st_mtim)) return &it->second;
  CachedDirectory entry;
  entry.mtime = st.st_mtim;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) entry.names.emplace_back(e->d_name);
    closedir(d);
  }
  std::sort(entry.names.begin(), entry.names.end());
  entry.folded.reserve(entry.names.size());
  for (std::size_t i = 0; i < entry.names.size(); ++i) entry.folded.emplace_back(upperAscii(entry.names[i]), i);
  std::sort(entry.folded.begin(), entry.folded.end());
  return &(directoryCache[dir] = std::move(entry));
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
  if (const CachedDirectory* listing = listDirectory(dir.empty() ? "." : dir)) {
    std::string key = upperAscii(name);
    auto it = std::lower_bound(listing->folded.begin(), listing->folded.end(), std::make_pair(key, std::size_t{0}));
    if (it != listing->folded.end() && it->first == key) return listing->names[it->second];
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
  directoryCache.erase(slash == std::string::npos ? "." : hostName.substr(0, slash == 0 ? 1 : slash));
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

bool isRegularNoLink(const std::string& hostName) {
  struct stat st;
  return lstat(hostName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FILE* dosOpenRead(const std::string& dosName) {
  std::string host = hostPath(dosName);
  if (host.empty()) return nullptr;
  return std::fopen(host.c_str(), "rb");
}

FILE* dosCreate(const std::string& dosName) {
  std::string host = hostPath(dosName);
  if (host.empty() || host.back() == '/') return nullptr;
  FILE* f = std::fopen(host.c_str(), "wb");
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

void forgetDirectories() { directoryCache.clear(); }

void forgetWorkingDirectory() {
  directoryCache.erase(".");
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd)) directoryCache.erase(cwd);
}
