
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
// whatever is open is closed.
void shutDown() {
  finishInterruptedPass();
  closeAreaFile();
  closeListingFiles();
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
