/*
 * Runs one batch pass from a parsed command line: configuration, area file and area list are taken
 * in that order, and a failure at any of them ends the run before an area is touched.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "app/config.h"
#include "areas/area_file.h"
#include "batch/batch.h"
#include "batch/batch_pass.h"
#include "batch/command_line.h"
#include "filelist/area_pass.h"

int runBatch(const CommandLine& line) {
  const char* configPath = line.configPath.empty() ? DefaultConfigName : line.configPath.c_str();
  if (!loadConfiguration(configPath)) {
    std::fprintf(stderr, "rezevori: Error Opening %s!\n", configPath);
    return 1;
  }
  if (!openAreaFile(programConfig.AreaFilePath)) {
    std::fprintf(stderr, "rezevori: Error Opening %s!\n", programConfig.AreaFilePath);
    return 1;
  }
  // The area list is parsed against this count, so it is taken first.
  areas.AreaCount = countAreas();
  std::vector<int> numbers;
  std::string error;
  if (!parseAreaList(line.areas, areas.AreaCount, numbers, error)) {
    std::fprintf(stderr, "rezevori: %s\n%s", error.c_str(), usageLine().c_str());
    // From here on the area file is open, so this early return closes it too.
    closeAreaFile();
    return 2;
  }
  // runBatchAreas takes only the area numbers; the options reach it through these globals, set
  // beforehand.
  batchState.settings.removeMissing = line.removeMissing;
  batchState.settings.dryRun = line.dryRun;
  batchState.settings.quiet = line.quiet;
  batchState.settings.jobs = line.jobs;
  listState.addNewFiles = line.addNew;
  int status = runBatchAreas(numbers);
  closeAreaFile();
  return status;
}
