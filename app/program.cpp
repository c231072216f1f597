
#include <string>

#include "app/config.h"
#include "areas/area_file.h"
#include "areas/area_screen.h"
#include "console/console.h"
#include "console/input.h"
#include "console/keyhelp.h"
#include "description/buffer.h"
#include "filelist/area_pass.h"
#include "platform/ascii.h"
#include "platform/events.h"
#include "platform/signals.h"

namespace {
void startUp(int argc, char** argv) {
  if (argc == 3 && upperAscii(argv[2][0]) == 'C')
    createConfiguration(argv[1]);
  const char* configPath = argc >= 2 ? argv[1] : DefaultConfigName;
  if (!loadConfiguration(configPath)) fatalOpenError(configPath);
  if (!openAreaFile(programConfig.AreaFilePath)) fatalOpenError(programConfig.AreaFilePath);
  areas.AreaCount = countAreas();
  AreaSelectionScreen();
}

// Every way out passes here: an interrupted pass is completed first, then
// whatever is open is closed. A stop by a signal says what became of the
// listing.
void shutDown() {
  PassEnd end = finishInterruptedPass();
  closeAreaFile();
  closeListingFiles();
  if (stopRequested())
    setClosingText(std::string("rezevori: stopped by ") + stopSignalName() + "; " + passEndText(end) + ".", true);
}
}  // namespace

int runProgram(int argc, char** argv) {
  int status = 0;
  try {
    startUp(argc, argv);
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (...) {
    shutDown();  // whatever went wrong, the listing in work is completed first
    throw;
  }
  shutDown();
  // A listing that could not be replaced is a failure, F10 or not.
  if (listState.runFailed && status == 0) status = 1;
  return status;
}

void resetProgramState() {
  resetConsole();
  resetInput();
  resetPlatformState();
  resetProgramConfig();
  resetAreaState();
  resetListState();
  resetDescriptionState();
  keyHelpLine = KeyHelpLine{};
  setStopRequested(false);
}
