// New uploads: files of the download directory that no listing names yet,
// appended as regenerated entries after the last line of the listing.
#include "filelist/new_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "config/config.h"
#include "areas/area_file.h"
#include "description/buffer.h"
#include "filelist/entry_step.h"
#include "filelist/list_format.h"
#include "filelist/pass_state.h"
#include "filelist/pass.h"
#include "platform/ascii.h"
#include "platform/dosfs.h"

namespace {
// Refused in a name by the DOS name rules, besides blanks and control bytes.
constexpr const char RefusedInDosName[] = "\"*+,/:;<=>?[\\]|";

// Takes 1 to 12 bytes: README.TXT (10) fits, LONGNAME1.TXT (13) does not. Bytes from 0x80 up pass,
// as the unsigned loop variable keeps them from looking like negative control codes.
bool fitsNameColumn(const std::string& name) {
  if (name.empty() || name.size() > static_cast<std::size_t>(FileNameMax)) return false;
  for (unsigned char c : name)
    if (c <= 0x20 || c == 0x7F || std::strchr(RefusedInDosName, c)) return false;
  return true;
}

// Compares the directories themselves, so two spellings or a symbolic link still match. With the
// error code passed, a path that cannot be looked up counts as different instead of throwing.
bool sameDirectory(const std::string& a, const std::string& b) {
  std::error_code ec;
  return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, ec);
}

// Names listed by every other area whose download directory is this one.
void addNamesOfSharingAreas(const std::string& areaNumber, const std::string& directory, std::set<std::string>& names) {
  if (!areas.AreaFile) return;
  for (int n = 1; n <= areas.AreaCount; ++n) {
    // This area's own names come from the pass's open backupFile, in findNewFiles.
    if (n == areaNumberValue(areaNumber.c_str())) continue;
    AreaRecord other = readArea(n);
    if (other.downloadPathTooLong) continue;
    if (!sameDirectory(hostPath(other.downloadPath), directory)) continue;
    std::string listing, backup;
    if (!formListingNames(other.cdRom, other.downloadPath.c_str(), programConfig.DisplayPath, other.number.c_str(),
                          listing, backup))
      continue;
    if (FILE* f = dosOpenRead(listing)) {
      // The size taken here bounds the scan; anything but a regular file adds no names.
      struct stat st {};
      if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode))
        forEachEntryNameOf(f, st.st_size, [&](const char* name) { names.insert(name); });
      std::fclose(f);
    }
  }
}

// What the pass itself leaves beside the listing never counts as an upload.
bool passFile(Pass& pass, const std::string& name) {
  // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole string is the base.
  // For a listing DIR1, both DIR1.x.tmp and DIR1.kept2 match, DIR1.TXT does not.
  std::string base = pass.listingHost.substr(pass.listingHost.rfind('/') + 1);
  bool temporary = name.rfind(base + ".", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
  return temporary || name.rfind(base + ".kept", 0) == 0;
}
}  // namespace

// Gathers the listed names first, then checks the directory against them. The sets give sorted
// output without duplicates: readme.txt and README.TXT on disk become one README.TXT.
std::vector<std::string> findNewFiles(Pass& pass, std::vector<std::string>& refused) {
  std::string directory = hostPath(pass.request.area.downloadPath);
  std::set<std::string> listed;
  forEachEntryNameOf(pass.backupFile, pass.inputEnd, [&](const char* name) { listed.insert(name); });
  addNamesOfSharingAreas(pass.request.area.number, directory, listed);

  std::set<std::string> found;
  std::set<std::string> refusedNames;
  if (DIR* dir = opendir(directory.empty() ? "." : directory.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name.empty() || name[0] == '.') continue;
      struct stat st;
      // Links are not followed, so a symbolic link is passed over like a directory, as is a file
      // that vanished since readdir.
      if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
      std::string upper = upperAscii(name);
      if (isListingFileName(upper.c_str()) || upper == "FILE_ID.DIZ" || upper == "DESC.SDI" || passFile(pass, name)) continue;
      // Tested before the lookup in the listed names, and kept in its on-disk spelling for the
      // report.
      if (!fitsNameColumn(name)) {
        refusedNames.insert(name);
        continue;
      }
      // The lookup is by upper-cased name, so it relies on the listed names being upper-cased too.
      if (!listed.count(upper)) found.insert(upper);
    }
    closedir(dir);
  }
  refused.assign(refusedNames.begin(), refusedNames.end());
  return {found.begin(), found.end()};
}

bool addNewFiles(Pass& pass, int& stopStatus) {
  std::vector<std::string> names = findNewFiles(pass, pass.result.notAdded);
  if (pass.request.sink)
    for (const std::string& name : pass.result.notAdded)
      pass.request.sink(EntryOutcome{EntryKind::Refused, name.c_str(), EntryDecision{EntryAction::LeaveOut}, {}, {}});
  for (const std::string& name : names) {
    // A failed write is no operator stop: true is returned, stopStatus stays untouched, and
    // writeFailed tells the caller.
    if (pass.writeFailed) return true;
    EntryDecision decision = offerNewFile(pass, name.c_str());
    if (decision.action == EntryAction::Stop) {
      stopStatus = stopStatusOf(decision);
      return false;
    }
  }
  return true;
}
