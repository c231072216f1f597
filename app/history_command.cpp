#include "app/history_command.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "areas/area_file.h"
#include "config/config.h"
#include "filelist/area_pass.h"
#include "filelist/list_format.h"
#include "filelist/pass.h"
#include "filelist/listing_history.h"
#include "platform/cp437.h"
#include "platform/dosfs.h"

namespace {
// The configuration and the area of the command line; false after saying
// what is wrong (status set).
bool openArea(const CommandLine& line, const char* configPath, int& status) {
  status = 1;
  if (!loadConfiguration(configPath)) {
    std::fprintf(stderr, "rezevori: Error Opening %s!: %s\n", configPath, openFailureReason(configPath, errno).c_str());
    return false;
  }
  if (!openAreaFile(programConfig.AreaFilePath)) {
    std::fprintf(stderr, "rezevori: Error Opening %s!: %s\n", programConfig.AreaFilePath,
                 areaFileOpenFailure(errno).c_str());
    return false;
  }
  areas.AreaCount = countAreas();
  if (line.area > areas.AreaCount) {
    std::fprintf(stderr, "rezevori: area %d does not exist: the board has %d areas\n%s", line.area, areas.AreaCount,
                 usageLine().c_str());
    status = 2;
    return false;
  }
  readAreaRecord(line.area);
  setAreaNumber(line.area);
  takeAreaName();
  takeDownloadPath();
  return true;
}

std::string backupOfArea() {
  std::string listing, backup;
  if (!formListingNames(isCdRomArea(), areas.DownloadPath, programConfig.DisplayPath, areas.AreaNumberText, listing,
                        backup))
    return {};
  return backup;
}

int listHistory(const std::string& folder) {
  std::vector<HistoryItem> items = historyOf(folder);
  for (const HistoryItem& item : items) {
    std::size_t entries = 0;
    if (FILE* f = std::fopen(item.host.c_str(), "rbe")) {
      forEachEntryNameOf(f, item.bytes, [&](const char*) { ++entries; });
      std::fclose(f);
    }
    std::printf("%s %zu entries %lld bytes\n", item.time.c_str(), entries, item.bytes);
  }
  if (items.empty())
    std::printf("no listings kept for area %s; --restore puts back the backup %s\n", areas.AreaNumberText,
                cp437ToUtf8(backupOfArea()).c_str());
  return 0;
}

// The kept listing --when names (the newest by default), else the backup.
bool chooseSource(const CommandLine& line, const std::string& folder, std::string& host, std::string& shown) {
  std::vector<HistoryItem> items = historyOf(folder);
  if (items.empty() && line.when.empty()) {
    shown = backupOfArea();
    host = hostPath(shown);
    struct stat st {};
    if (host.empty() || stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      std::fprintf(stderr, "rezevori: area %s has no kept listings and no backup %s\n", areas.AreaNumberText,
                   cp437ToUtf8(shown).c_str());
      return false;
    }
    shown = "the backup " + cp437ToUtf8(shown);
    return true;
  }
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (line.when.empty() || it->time == line.when) {
      host = it->host;
      shown = "the listing kept at " + it->time;
      return true;
    }
  std::fprintf(stderr, "rezevori: area %s has no listing kept at %s (--history %s lists them)\n", areas.AreaNumberText,
               line.when.c_str(), areas.AreaNumberText);
  return false;
}

int restore(const CommandLine& line, const PassRequest& request, const std::string& folder) {
  std::string host, shown;
  if (!chooseSource(line, folder, host, shown)) return 1;
  PassResult result = restoreListing(host, request);
  if (result.end != PassEnd::Replaced) {
    std::fprintf(stderr, "rezevori: area %s: %s\n", areas.AreaNumberText, cp437ToUtf8(result.refusal).c_str());
    return 1;
  }
  std::printf("area %s: %s put back from %s", areas.AreaNumberText, cp437ToUtf8(result.listingName).c_str(),
              shown.c_str());
  if (!result.historyError.empty())
    std::printf("; the listing it replaced could not be kept: %s\n", result.historyError.c_str());
  else
    std::printf("; the listing it replaced is kept in %s\n", folder.c_str());
  return 0;
}
}  // namespace

int runHistoryCommand(const CommandLine& line) {
  const char* configPath = line.configPath.empty() ? DefaultConfigName : line.configPath.c_str();
  int status = 1;
  if (openArea(line, configPath, status)) {
    PassRequest request;
    request.historyDirectory = historyDirectoryFor(configPath);
    request.historyKeep = line.keep;
    std::string folder = historyFolder(request.historyDirectory, areas.AreaNumberText);
    status = line.mode == RunMode::History ? listHistory(folder) : restore(line, request, folder);
  }
  closeAreaFile();
  return status;
}
