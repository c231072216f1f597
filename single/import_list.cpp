/*
 * Turns the bytes of a description list into a single pass over one area. The format is detected
 * when none was named, and UTF-8 is taken back to code page 437 before the entries are read. Each
 * entry whose file is on the disk becomes a plan, and the other names are only reported. All plans
 * travel in one request, so the listing is gone over once. The download directory is then held
 * against the list to find the files it leaves out.
 */
#include "single/import_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <set>

#include "areas/area_file.h"
#include "filelist/file_facts.h"
#include "filelist/list_format.h"
#include "platform/ascii.h"
#include "platform/dosfs.h"

namespace {
bool onDisk(const std::string& downloadPath, const std::string& name) {
  return lookUpListedFile(listedFilePath(downloadPath, name.c_str())).plain;
}

// Regular, non-hidden files of the download directory, upper-cased.
std::set<std::string> filesOnDisk(const std::string& downloadPath) {
  std::set<std::string> names;
  std::string directory = hostPath(downloadPath);
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return names;
  while (dirent* e = readdir(dir)) {
    struct stat st {};
    // The stat follows links, so a link to a regular file counts as one.
    if (e->d_name[0] == '.' || fstatat(dirfd(dir), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    std::string upper = upperAscii(std::string(e->d_name));
    if (!isListingFileName(upper.c_str())) names.insert(upper);
  }
  closedir(dir);
  return names;
}

// Valid UTF-8 with at least one character beyond ASCII.
bool looksLikeUtf8(const std::string& bytes) {
  bool multi = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) continue;
    int follow = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
    if (follow < 0 || i + follow >= bytes.size()) return false;
    for (int k = 1; k <= follow; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    i += follow;
    multi = true;
  }
  return multi;
}
}  // namespace

std::string otherCodePage(const std::string& bytes) {
  if (looksLikeUtf8(bytes)) return "UTF-8";
  // Cyrillic in code page 866 puts whole words in 0x80..0xAF and 0xE0..0xEF,
  // where code page 437 has single accented letters among ASCII ones.
  std::size_t inWords = 0, run = 0, high = 0;
  for (unsigned char c : bytes) {
    bool letter = (c >= 0x80 && c <= 0xAF) || (c >= 0xE0 && c <= 0xEF);
    if (c >= 0x80) ++high;
    run = letter ? run + 1 : 0;
    // The fourth letter in a row also counts the three before it: a run of 6 adds 4 + 1 + 1 = 6, a
    // run of 3 adds nothing.
    if (run == 4) inWords += 4;
    else if (run > 4) ++inWords;
  }
  // At least half of the high bytes must stand in such runs: 6 of 12 are enough, 6 of 13 are not.
  return inWords > 0 && inWords * 2 >= high ? "code page 866 (Cyrillic)" : "";
}

ImportResult importForeignList(const std::string& listBytes, ForeignFormat format, bool replace,
                               const SinglePassRequest& base) {
  ImportResult result;
  result.format = format == ForeignFormat::Unknown ? detectForeignFormat(listBytes) : format;
  if (result.format == ForeignFormat::Unknown) return result;
  std::string bytes = textAsListingBytes(listBytes);
  result.fromUtf8 = bytes != listBytes;
  // Bytes that came back unchanged may still be UTF-8 with characters that code page 437 lacks;
  // the warning tells the caller so.
  if (!result.fromUtf8) result.warning = otherCodePage(listBytes);
  SinglePassRequest request = base;
  std::set<std::string> named;
  for (const ForeignEntry& entry : readForeignList(bytes, result.format)) {
    named.insert(entry.name);
    if (!onDisk(base.area.downloadPath, entry.name)) {
      result.notOnDisk.push_back(entry.name);
      continue;
    }
    EntryPlan plan;
    plan.textGiven = !entry.words.empty();  // without words, the archive's
    plan.text = entry.words;
    plan.listedToo = replace;
    request.plans[entry.name] = plan;
  }
  for (const std::string& name : filesOnDisk(base.area.downloadPath))
    if (!named.count(name)) result.notNamed.push_back(name);
  if (!request.plans.empty()) result.pass = runSingleFilePass(request);
  return result;
}
