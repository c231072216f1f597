#include "app/program.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/batch_command.h"
#include "app/board_open.h"
#include "app/command_line.h"
#include "app/history_command.h"
#include "app/single_file_command.h"
#include "areas/area_file.h"
#include "areas/area_screen.h"
#include "batch/batch_pass.h"
#include "batch/extraction_pool.h"
#include "config/config.h"
#include "console/console.h"
#include "console/input.h"
#include "console/keyhelp.h"
#include "description/buffer.h"
#include "filelist/area_pass.h"
#include "fullscreen/screen_pass.h"
#include "filelist/pass.h"
#include "platform/dosfs.h"
#include "platform/events.h"
#include "platform/signals.h"

namespace {
// "Error Opening %s!" in blinking yellow on row 9 of a cleared screen, and
// the end of the program with status 1.
[[noreturn]] void fatalOpenError(const char* path, const std::string& reason) {
  clearScreen();
  setForeground(0x8E);
  moveCursor(1, 9);
  writeBoardText("\aError Opening %s!\a", path);
  setForeground(0x0F);
  setClosingText(std::string("Error Opening ") + path + "!: " + reason, true);
  endProgram(1);
}

void startUp(const CommandLine& line) {
  if (line.mode == RunMode::CreateConfig) createConfiguration(line.configPath.c_str());
  const char* configPath = line.configPath.c_str();
  screenRun.settings.addNewFiles = line.addNew;
  if (!line.descriptionFormat.empty()) {
    DescriptionFormat format = descriptionFormatNamed(line.descriptionFormat);
    description.descriptionFormat = format;
    description.lineFormat = format == Joined ? LineByLine : format;
  }
  screenRun.settings.historyDirectory = historyDirectoryFor(configPath);
  screenRun.settings.historyKeep = line.keep;
  screenRun.settings.runOptions = writingOptions(line);
  removeDeadRunDirectories();
  BoardOpening opening = openBoard(configPath);
  if (opening.failure != BoardOpening::Opened) fatalOpenError(opening.path.c_str(), opening.reason);
  if (line.mode == RunMode::SingleFile) endProgram(runEditCommand(line.single));  // --edit
  AreaSelectionScreen();
}

// Every way out passes here: a pass has ended its listing itself, however
// it was left, and says how in `stoppedPassText`; the area file is closed.
// A stop by a signal says what became of the listing.
void shutDown(const std::string& stoppedPassText = {}) {
  closeAreaFile();
  std::string endText = stoppedPassText.empty() ? NoPassText : stoppedPassText;
  if (stopRequested())
    setClosingText(std::string("rezevori: stopped by ") + stopSignalName() + "; " + endText + ".", true);
}
}  // namespace

void AreaSelectionScreen() {
  showAreaScreen();
  KeyCode key = Key::None;
  while (std::optional<AreaRecord> area = chooseArea(key)) {
    AreaPass(*area);
    returnFromAreaPass(key);
  }
}

bool answerCommandLine(const CommandLine& line, int& status) {
  switch (line.mode) {
    case RunMode::Help:
      std::fputs(usageText().c_str(), stdout);
      status = 0;
      return true;
    case RunMode::Version:
      std::printf("%s\n", versionText());
      status = 0;
      return true;
    case RunMode::UsageError:
      std::fprintf(stderr, "rezevori: %s\n%s", line.error.c_str(), usageLine().c_str());
      status = 2;
      return true;
    case RunMode::History:
    case RunMode::Restore:
      status = runHistoryCommand(line);
      return true;
    case RunMode::List:
    case RunMode::Duplicates:
      status = runExport(line);
      return true;
    case RunMode::SingleFile:
      if (line.single.command == "--edit") return false;  // on the terminal
      status = runSingleFileCommand(line.single);
      return true;
    default:
      return false;
  }
}

int runProgram(int argc, char** argv) {
  CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  int status = 0;
  if (answerCommandLine(line, status)) return status;
  if (line.mode == RunMode::Batch) return runBatch(line);
  return runFullScreen(line);
}

int runFullScreen(const CommandLine& line) {
  int status = 0;
  std::string stoppedPassText;
  try {
    startUp(line);
  } catch (const ProgramEnd& end) {
    status = end.status;
    stoppedPassText = end.passEndText;
  } catch (...) {
    shutDown();  // whatever went wrong, the pass completed its listing on the way out
    throw;
  }
  shutDown(stoppedPassText);
  // A listing that could not be replaced is a failure, F10 or not.
  if (screenRun.runFailed && status == 0) status = 1;
  return status;
}

void resetProgramState() {
  resetConsole();
  resetInput();
  resetPlatformState();
  resetProgramConfig();
  resetAreaState();
  resetScreenRun();
  resetDescriptionState();
  resetBatchState();
  forgetDirectories();  // the names read of every directory, with their descriptors
  keyHelpLine = KeyHelpLine{};
  setStopRequested(false);
}
