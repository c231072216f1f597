/*
 * Keeps earlier versions of a listing as numbered generations, each a file of bytes with an info
 * text beside it, in one folder per listing. keepInHistory adds a generation, noteReplacedBy later
 * appends what the replacing run did, and dropGeneration or pruneHistory take generations away.
 * historyOf reads them back for display, and generationsAt picks from that list by number or time.
 * All state lives on disk, so small texts go through writeWhole. A separate short list of hashes
 * in the same folder tells whether a backup still has recorded bytes.
 */
#include "filelist/listing_history.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/file_io.h"
#include "platform/run_lock.h"

namespace {
constexpr const char* GenerationPrefix = "gen-";
constexpr const char* InfoSuffix = ".info";
constexpr const char* SequenceFile = "sequence";
constexpr const char* ListingFile = "listing";
constexpr const char* BackupHashes = "backup-hashes";
constexpr const char* PartialPrefix = ".partial-";
// recordBackupHash drops the oldest lines beyond this number.
constexpr std::size_t BackupHashesKept = 4;

// The process number keeps two runs from writing the same partial file and lets
// removeDeadTemporaries see whose it was. The leading dot keeps it from being taken for a
// generation.
std::string partialName(const std::string& folder, const char* what) {
  return folder + "/" + PartialPrefix + std::to_string(getpid()) + what;
}

bool makeFolder(const std::string& path) {
  // The search starts at 1 so that the leading slash of an absolute path is not made as an empty
  // name: "/a/b" makes "/a", then "/a/b".
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = slash == std::string::npos ? path : path.substr(0, slash);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  // EEXIST is also what mkdir says when a plain file has the name, so the end of the path is
  // checked to be a directory.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}

bool syncAndClose(int fd) {
  // fsync answers EINVAL for files that cannot be synced, which is no loss of data.
  bool ok = fsync(fd) == 0 || errno == EINVAL;
  int error = errno;
  if (close(fd) != 0) ok = false;
  else errno = error;
  return ok;
}

// A small text file replaced whole through a rename: a reader never sees
// half of it. False with errno as the system gave it.
bool writeWhole(const std::string& folder, const char* name, const std::string& text) {
  std::string partial = partialName(folder, (std::string(".") + name).c_str());
  int out = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) return false;
  bool ok = write(out, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // A short write returns a count and sets no errno, so a full disk is assumed where errno is
  // still 0.
  if (!ok && errno == 0) errno = ENOSPC;
  ok = syncAndClose(out) && ok;
  if (ok && std::rename(partial.c_str(), (folder + "/" + name).c_str()) == 0) return true;
  int error = errno;
  unlink(partial.c_str());
  errno = error;
  return false;
}

// A file that cannot be opened reads as empty, so callers treat missing and empty alike.
std::string readSmall(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "re")) {
    char chunk[4096];
    while (std::size_t got = std::fread(chunk, 1, sizeof chunk, f)) text.append(chunk, got);
    std::fclose(f);
  }
  return text;
}

// The value of "key value" in an info text; empty when absent.
std::string infoValue(const std::string& text, const std::string& key) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    // The key must begin a line and be followed by a space, and the first such line wins. In
    // "sequence 7\nutc 100\n" the key "utc" is found at 11 with its line end at 18, so 18 - 11 - 3
    // - 1 = 3 characters from 15 are returned: "100".
    if (text.compare(at, key.size() + 1, key + " ") == 0) return text.substr(at + key.size() + 1, end - at - key.size() - 1);
    at = end + 1;
  }
  return {};
}


// Device and inode show that the path still names the open file. lstat keeps a symbolic link from
// passing, since link could then give the generation the link and not the bytes.
bool sameFile(int fd, const std::string& host) {
  struct stat a {}, b {};
  return !host.empty() && fstat(fd, &a) == 0 && lstat(host.c_str(), &b) == 0 && S_ISREG(b.st_mode) &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The generation's number when `name` is "gen-<digits>", else 0.
long long generationNumber(const char* name) {
  std::size_t prefix = std::strlen(GenerationPrefix);
  if (std::strncmp(name, GenerationPrefix, prefix) != 0) return 0;
  const char* digits = name + prefix;
  std::size_t n = std::strlen(digits);
  // Fifteen digits always fit a long long. "gen-12.info" fails the digit test, so info files do
  // not count as generations themselves.
  if (n == 0 || n > 15 || std::strspn(digits, "0123456789") != n) return 0;
  return std::atoll(digits);
}

std::string generationPath(const std::string& folder, long long sequence) {
  return folder + "/" + GenerationPrefix + std::to_string(sequence);
}

// The sequence numbers of the generations this tool wrote (bytes and info
// both there), oldest first.
std::vector<long long> generationNumbers(const std::string& folder) {
  std::vector<long long> numbers;
  if (DIR* d = opendir(folder.c_str())) {
    while (struct dirent* e = readdir(d)) {
      long long n = generationNumber(e->d_name);
      struct stat bytes {}, info {};
      if (n > 0 && fstatat(dirfd(d), e->d_name, &bytes, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(bytes.st_mode) &&
          fstatat(dirfd(d), (std::string(e->d_name) + InfoSuffix).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISREG(info.st_mode))
        numbers.push_back(n);
    }
    closedir(d);
  }
  // readdir has no order, and sorting numbers puts 9 before 10, which sorting names would not.
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// The next number: past the one the folder keeps and past every name in
// it, so neither a lost sequence file nor a clock set back reuses one.
long long nextSequence(const std::string& folder) {
  // With 7 in the sequence file and a "gen-9" in the folder the result is max(8, 10) = 10. A
  // missing file reads as 0 and gives 1.
  long long next = std::atoll(readSmall(folder + "/" + SequenceFile).c_str()) + 1;
  if (DIR* d = opendir(folder.c_str())) {
    while (struct dirent* e = readdir(d)) next = std::max(next, generationNumber(e->d_name) + 1);
    closedir(d);
  }
  // Zero means "not a generation" in generationNumber, so numbers start at 1.
  return std::max(next, 1LL);
}

std::string hexKey(unsigned long long value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llx", value);
  return text;
}

// The listing's name as a folder name: letters, digits, dot, dash and
// underscore kept, anything else as its hex byte.
std::string safeName(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      // A space becomes "%20". The percent sign is itself written as "%25", so two different names
      // never end up the same.
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}
}  // namespace

// The directory is known by device and inode, not by its path, so the same listing reached by two
// paths shares one folder, and renaming its directory keeps the history. Device 0x801, inode 0xff
// and "my list" give "801-ff-my%20list". The result is empty when there is no root or the
// directory cannot be examined.
std::string historyFolderFor(const std::string& historyRoot, const std::string& targetHost) {
  std::size_t slash = targetHost.rfind('/');
  std::string dir = slash == std::string::npos ? "." : targetHost.substr(0, slash == 0 ? 1 : slash);
  std::string base = slash == std::string::npos ? targetHost : targetHost.substr(slash + 1);
  struct stat st {};
  if (historyRoot.empty() || stat(dir.c_str(), &st) != 0) return {};
  return historyRoot + "/" + hexKey(st.st_dev) + "-" + hexKey(st.st_ino) + "-" + safeName(base);
}

// Takes off the newline that nameFolder writes, so the stored path compares equal to the one
// passed in.
std::string historyListingPath(const std::string& folder) {
  std::string text = readSmall(folder + "/" + ListingFile);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::vector<std::string> historyFolders(const std::string& historyRoot) {
  std::vector<std::string> folders;
  if (DIR* d = opendir(historyRoot.c_str())) {
    while (struct dirent* e = readdir(d)) {
      std::string folder = historyRoot + "/" + e->d_name;
      struct stat st {};
      // A folder belongs to the history only once its "listing" file is there. The dot test also
      // passes over "." and "..".
      if (e->d_name[0] != '.' && lstat((folder + "/" + ListingFile).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        folders.push_back(folder);
    }
    closedir(d);
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

namespace {
// The bytes under a hidden name first: a run killed while copying never
// leaves a cut listing among the ones --restore offers.
std::string partialCopy(int fd, long long length, const std::string& folder) {
  std::string partial = partialName(folder, "");
  // A leftover from an earlier process with the same number would make O_EXCL fail.
  unlink(partial.c_str());
  int out = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) return {};
  bool ok = copyFileBytes(fd, 0, length, out);
  int error = errno;
  ok = syncAndClose(out) && ok;
  // The caller now owns the partial file and has to rename or unlink it.
  if (ok) return partial;
  unlink(partial.c_str());
  errno = error;
  return {};
}

std::string generationInfo(long long sequence, const std::string& listingPath) {
  // Room for more lines: what replaced it, and how, may follow.
  return "sequence " + std::to_string(sequence) + "\nutc " + std::to_string(static_cast<long long>(std::time(nullptr))) +
         "\nlisting " + listingPath + "\n";
}

// Rewritten only when the path differs, as after the listing's directory was renamed while its
// folder here stayed the same.
bool nameFolder(const std::string& folder, const std::string& listingPath) {
  return historyListingPath(folder) == listingPath || writeWhole(folder, ListingFile, listingPath + "\n");
}
}  // namespace

namespace {
// The generation's bytes under its name: a link of `linkFrom` where that is
// the same file and links can be made, else a synced copy renamed into
// place (the number is new: the listing's lock keeps other runs out).
bool placeGeneration(int fd, long long length, const std::string& folder, const std::string& linkFrom,
                     const std::string& name) {
  // A link costs no copying, but both names are then one inode: until the listing is replaced by a
  // rename, its link count is one higher and a write in place would change the generation too. A
  // link that fails, for example across file systems, falls through to the copy.
  if (sameFile(fd, linkFrom) && link(linkFrom.c_str(), name.c_str()) == 0) return true;
  std::string partial = partialCopy(fd, length, folder);
  if (partial.empty()) return false;
  if (std::rename(partial.c_str(), name.c_str()) == 0) return true;
  int error = errno;
  unlink(partial.c_str());
  errno = error;
  return false;
}
}  // namespace

// Needs the listing's lock held, because the number is chosen from what the folder contains and
// used a few steps later. `kept` is set only on success and is the path that noteReplacedBy and
// dropGeneration take. On failure `error` says why.
bool keepInHistory(int fd, long long length, const std::string& folder, const std::string& listingPath,
                   const std::string& linkFrom, std::string& error, std::string& kept) {
  // Cleared so that a step failing without an errno is reported as EIO and not as some older
  // error.
  errno = 0;
  if (!makeFolder(folder) || !nameFolder(folder, listingPath)) {
    error = folder + ": " + std::strerror(errno ? errno : EIO);
    return false;
  }
  // The number is stored before the bytes are placed, so one whose generation then fails is
  // skipped and not given out again.
  long long sequence = nextSequence(folder);
  std::string name = generationPath(folder, sequence);
  // The info first: bytes without it are never taken for a generation.
  bool ok = writeWhole(folder, SequenceFile, std::to_string(sequence) + "\n") &&
            writeWhole(folder, (std::string(GenerationPrefix) + std::to_string(sequence) + InfoSuffix).c_str(),
                       generationInfo(sequence, listingPath)) &&
            placeGeneration(fd, length, folder, linkFrom, name);
  if (ok) {
    kept = name;
    return true;
  }
  // Saved first, because the unlink may change errno. Removing the info leaves no description of
  // bytes that never arrived.
  int cause = errno;
  unlink((name + InfoSuffix).c_str());
  error = folder + ": " + std::strerror(cause ? cause : EIO);
  return false;
}

namespace {
// These keys are read back by replacedByOf under the same spelling, so a change here has to be
// made there too.
std::string replacedByLines(const ReplacedBy& run) {
  std::string lines = "replaced-by " + run.mode + "\n";
  if (!run.options.empty()) lines += "replaced-options " + run.options + "\n";
  const std::pair<const char*, long long> counts[] = {{"changed", run.changed},
                                                      {"removed", run.removed},
                                                      {"added", run.added},
                                                      {"skipped-lines", run.skippedLines},
                                                      {"carried-over", run.carriedOver}};
  for (const auto& [key, n] : counts) lines += std::string("replaced-") + key + " " + std::to_string(n) + "\n";
  return lines;
}

// Absent lines give empty texts and zeros. An empty mode is therefore what tells "not noted" from
// a run that changed nothing.
ReplacedBy replacedByOf(const std::string& info) {
  ReplacedBy run;
  run.mode = infoValue(info, "replaced-by");
  run.options = infoValue(info, "replaced-options");
  run.changed = std::atoll(infoValue(info, "replaced-changed").c_str());
  run.removed = std::atoll(infoValue(info, "replaced-removed").c_str());
  run.added = std::atoll(infoValue(info, "replaced-added").c_str());
  run.skippedLines = std::atoll(infoValue(info, "replaced-skipped-lines").c_str());
  run.carriedOver = std::atoll(infoValue(info, "replaced-carried-over").c_str());
  return run;
}
}  // namespace

// Adds to the info text and does not replace lines. As infoValue takes the first match, a second
// note on the same generation would leave the first one in force.
bool noteReplacedBy(const std::string& kept, const ReplacedBy& run) {
  std::size_t slash = kept.rfind('/');
  if (kept.empty() || run.mode.empty() || slash == std::string::npos) return false;
  std::string info = readSmall(kept + InfoSuffix);
  if (info.empty()) return false;
  // Without this the first new key could run on from an unfinished line and would not be found at
  // a line start.
  if (info.back() != '\n') info += '\n';
  std::string name = kept.substr(slash + 1) + InfoSuffix;
  return writeWhole(kept.substr(0, slash), name.c_str(), info + replacedByLines(run));
}

// An empty path is ignored, so a `kept` that was never filled may be passed. The bytes go first: a
// run killed in between leaves only an info file, which generationNumbers does not count.
void dropGeneration(const std::string& kept) {
  if (kept.empty()) return;
  unlink(kept.c_str());
  unlink((kept + InfoSuffix).c_str());
}

void pruneHistory(const std::string& folder, int keep) {
  std::vector<long long> numbers = generationNumbers(folder);
  // With keep 3 and generations 4, 5, 6, 9, 10 the tests are 5 > 3, 4 > 3 and 3 > 3, so 4 and 5
  // go. Zero removes all of them, and a negative keep removes none.
  for (std::size_t i = 0; keep >= 0 && numbers.size() - i > static_cast<std::size_t>(keep); ++i)
    dropGeneration(generationPath(folder, numbers[i]));
}

void removeDeadTemporaries(const std::string& folder) {
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  std::size_t prefix = std::strlen(PartialPrefix);
  while (struct dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, PartialPrefix, prefix) != 0) continue;
    // atoi stops at the first character that is no digit, so both ".partial-812" and
    // ".partial-812.sequence" give 812.
    int pid = std::atoi(e->d_name + prefix);
    if (pid > 0 && pid != getpid() && !processAlive(pid)) unlinkat(dirfd(d), e->d_name, 0);
  }
  closedir(d);
}

namespace {
// Each line keeps its newline, so it compares whole with what backupHashLine builds. A last line
// without one is left out.
std::vector<std::string> backupHashLines(const std::string& folder) {
  std::vector<std::string> lines;
  std::string text = readSmall(folder + "/" + BackupHashes);
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at + 1));
  return lines;
}

// The text is itself the thing compared, so a change of format would make hashes already recorded
// differ.
std::string backupHashLine(uint64_t hash, long long size) {
  char line[64];
  std::snprintf(line, sizeof line, "%016llx %lld\n", static_cast<unsigned long long>(hash), size);
  return line;
}
}  // namespace

// Has no way to report failure: when the folder or file cannot be written, the earlier lines stay.
// A repeated hash is added again and pushes out an older one, five lines becoming the last four.
void recordBackupHash(const std::string& folder, uint64_t hash, long long size) {
  if (!makeFolder(folder)) return;
  std::vector<std::string> lines = backupHashLines(folder);
  lines.push_back(backupHashLine(hash, size));
  if (lines.size() > BackupHashesKept) lines.erase(lines.begin(), lines.end() - BackupHashesKept);
  std::string text;
  for (const std::string& line : lines) text += line;
  (void)writeWhole(folder, BackupHashes, text);
}

// Any of the kept lines will do, not just the newest, and hash and size must both agree.
// NotRecorded keeps a folder without hashes apart from a backup whose bytes changed.
BackupCheck checkBackupHash(const std::string& folder, uint64_t hash, long long size) {
  std::vector<std::string> lines = backupHashLines(folder);
  if (lines.empty()) return BackupCheck::NotRecorded;
  return std::find(lines.begin(), lines.end(), backupHashLine(hash, size)) != lines.end() ? BackupCheck::Matches
                                                                                      : BackupCheck::Differs;
}

// Oldest first, as generationNumbers gives them. An info text without a utc line shows as time 0.
std::vector<HistoryItem> historyOf(const std::string& folder) {
  std::vector<HistoryItem> items;
  for (long long sequence : generationNumbers(folder)) {
    HistoryItem item;
    item.sequence = sequence;
    item.host = generationPath(folder, sequence);
    std::string info = readSmall(item.host + InfoSuffix);
    item.utc = std::atoll(infoValue(info, "utc").c_str());
    item.replacedBy = replacedByOf(info);
    struct stat st {};
    // The file may have gone since the folder was read, so it is looked at again and left out if
    // missing.
    if (lstat(item.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    item.bytes = st.st_size;
    items.push_back(item);
  }
  return items;
}

namespace {
std::string formatTime(long long utc, bool local, const char* format) {
  std::time_t t = static_cast<std::time_t>(utc);
  struct tm parts {};
  if (local) localtime_r(&t, &parts);
  else gmtime_r(&t, &parts);
  char text[40];
  std::strftime(text, sizeof text, format, &parts);
  return text;
}
}  // namespace

std::string historyTimeText(long long utc) {
  std::string day = formatTime(utc, false, "%Y-%m-%d"), localDay = formatTime(utc, true, "%Y-%m-%d");
  // The local date is shown only where it differs. For 82800 in a zone two hours ahead the text is
  // "1970-01-01 23:00:00 UTC (1970-01-02 01:00:00 local)".
  std::string local = formatTime(utc, true, localDay == day ? "%H:%M:%S" : "%Y-%m-%d %H:%M:%S");
  return day + " " + formatTime(utc, false, "%H:%M:%S") + " UTC (" + local + " local)";
}

// Up to 15 digits alone are a sequence number, anything else a UTC time. "1970-01-02T03:04Z" loses
// its Z, gets a space for the T and then matches each generation of that minute, so several can
// come back. An empty or malformed text finds nothing.
std::vector<HistoryItem> generationsAt(const std::vector<HistoryItem>& items, const std::string& when) {
  std::vector<HistoryItem> found;
  bool number = !when.empty() && when.size() <= 15 && when.find_first_not_of("0123456789") == std::string::npos;
  std::string time = when;
  if (!time.empty() && (time.back() == 'Z' || time.back() == 'z')) time.pop_back();
  if (time.size() > 4 && time.compare(time.size() - 4, 4, " UTC") == 0) time.resize(time.size() - 4);
  if (time.size() > 10 && time[10] == 'T') time[10] = ' ';
  for (const HistoryItem& item : items) {
    std::string full = formatTime(item.utc, false, "%Y-%m-%d %H:%M:%S");
    // Only 16 characters (to the minute) or 19 (to the second) are compared, so a time cut inside
    // its seconds does not match by accident.
    bool match = number ? item.sequence == std::atoll(when.c_str())
                        : time.size() >= 16 && (time.size() == 16 || time.size() == 19) && full.compare(0, time.size(), time) == 0;
    if (match) found.push_back(item);
  }
  return found;
}
