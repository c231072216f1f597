// The pass over one area as the full-screen program runs it.
#pragma once

#include "filelist/pass.h"

// The full-screen pass over the area in AreaRecordBuffer: the request built
// from the run's settings, the message rows drawn from the result. A stopped
// pass ends the program once its listing is ended.
void AreaPass();
void showPassMessage(const PassMessage& message);
