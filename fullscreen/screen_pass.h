// The pass over one area as the full-screen program runs it.
#pragma once

#include "filelist/pass.h"
#include "fullscreen/pass_message.h"

// What the full-screen run keeps from pass to pass: the settings each
// request is made from, and whether a pass could not replace its listing.
struct ScreenRun {
  PassRequest settings;  // new files, the history and the options, from the command line
  bool runFailed = false;
};
extern ScreenRun screenRun;
void resetScreenRun();

// The full-screen pass over `area`: the request built from the run's
// settings, the message rows drawn from the result. A stopped pass ends the
// program once its listing is ended. The result as shown.
PassResult AreaPass(const AreaRecord& area);
void showPassMessage(const PassMessage& message);
