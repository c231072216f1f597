// The full-screen pass: the request from the run's settings and the screen's
// operator, the result's message on rows 22 and 23.
#include "fullscreen/screen_pass.h"

#include <cstring>
#include <string>

#include "console/console.h"
#include "areas/screen_fields.h"
#include "filelist/pass.h"
#include "fullscreen/pass_message.h"
#include "fullscreen/screen_operator.h"
#include "platform/program_end.h"

ScreenRun screenRun;

// Also forgets the missing-file answers, so the automatic-removal question is asked again.
void resetScreenRun() {
  screenRun = ScreenRun{};
  resetScreenOperator();
}

void showPassMessage(const PassMessage& message) {
  if (message.first.empty()) return;
  clearMessageLines(22, 23);
  moveCursor(6, 22);
  // Set before the first row and not changed between the rows, so it colours both.
  if (message.foreground >= 0) setForeground(static_cast<uint8_t>(message.foreground));
  if (message.firstIsBoardText)
    writeBoardText("\a%s", message.first.c_str());
  else
    writeText("\a%s", message.first.c_str());
  if (!message.second.empty()) {
    moveCursor(6, 23);
    if (message.secondIsBoardText)
      writeBoardText("%s", message.second.c_str());
    else
      writeText("%s", message.second.c_str());
  }
  if (message.foregroundAfter >= 0) setForeground(static_cast<uint8_t>(message.foregroundAfter));
}

PassResult AreaPass(const AreaRecord& area) {
  showScreen(2);
  // A copy, so that the area and operator of this pass do not stay in the run's settings.
  PassRequest request = screenRun.settings;
  request.area = area;
  request.passOperator = &screenOperator();
  PassResult result = runAreaPass(request);
  // Noted before the stop below, which can end the program.
  if (result.replaceFailed) screenRun.runFailed = true;
  if (result.stopped) endProgramAfterPass(result.stopStatus, result.endText);
  showPassMessage(passMessage(result, area.number));
  if (result.listingMissing) {
    // Drops the first 15 characters of the refusal, which must therefore begin with exactly this
    // prefix; substr throws when the text is shorter.
    setClosingText(result.refusal.substr(std::strlen("not processed: ")), true);
    endProgram(1);
  }
  return result;
}
