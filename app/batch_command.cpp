/*
 * Carries out one batch run from a parsed command line: it opens the board, turns the area list
 * into numbers, fills the shared batchState.settings and hands the numbers to runBatchAreas. The
 * charset is settled first because a failed opening is already reported in it. The area list can
 * be resolved only after openBoard, which supplies areas.AreaCount.
 */
#include "app/batch_command.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/board_open.h"
#include "app/command_line.h"
#include "areas/area_file.h"
#include "batch/batch_pass.h"
#include "batch/extraction_pool.h"
#include "config/config.h"
#include "platform/cp437.h"
#include "platform/dosfs.h"

int runBatch(const CommandLine& line) {
  batchState.settings.charset = localeCharset();
  if (!line.charset.empty()) charsetNamed(line.charset, batchState.settings.charset);
  // A terminal is shown glyphs; a file or pipe in cp437 gets the listing's
  // own bytes, so that the diff applies to it.
  batchState.settings.listingBytes = batchState.settings.charset == Charset::Cp437 && !isatty(1);
  const char* configPath = line.configPath.empty() ? DefaultConfigName : line.configPath.c_str();
  BoardOpening opening = openBoard(configPath);
  if (opening.failure != BoardOpening::Opened) {
    std::fputs(openFailureLine(opening, &batchState.settings.charset).c_str(), stderr);
    return 1;
  }
  std::vector<int> numbers;
  std::string error;
  // The form of the list was checked while the command line was parsed; the area count is known
  // only now. On a board of 5 areas "1-9" therefore fails here, and the area file opened above has
  // to be closed before returning.
  if (!parseAreaList(line.areas, areas.AreaCount, numbers, error)) {
    std::fprintf(stderr, "rezevori: %s\n%s", error.c_str(), usageLine().c_str());
    closeAreaFile();
    return 2;
  }
  batchState.settings.removeMissing = line.removeMissing;
  batchState.settings.dryRun = line.dryRun;
  batchState.settings.quiet = line.quiet;
  batchState.settings.namesFailuresOnly = line.namesFailuresOnly;
  batchState.settings.changedOnly = line.changedOnly;
  batchState.settings.summariesOnly = line.stat;
  batchState.settings.refreshSizes = line.refreshSizes;
  batchState.settings.jobs = line.jobs;
  batchState.settings.maxRemoveCount = line.maxRemoveCount;
  batchState.settings.maxRemovePercent = line.maxRemovePercent;
  batchState.settings.addNew = line.addNew;
  // Without the option the setting keeps its own default; descriptionFormatNamed would turn an
  // empty name into LineByLine.
  if (!line.descriptionFormat.empty())
    batchState.settings.descriptionFormat = descriptionFormatNamed(line.descriptionFormat);
  batchState.settings.waitForLock = line.wait;
  batchState.settings.waitLimitSeconds = line.waitLimit;
  batchState.settings.historyDirectory = historyDirectoryFor(configPath);
  batchState.settings.historyKeep = line.keep;
  batchState.settings.runOptions = writingOptions(line);
  removeDeadRunDirectories();
  int status = runBatchAreas(numbers);
  closeAreaFile();
  return status;
}
