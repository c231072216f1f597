// SIGHUP (terminal gone), SIGTERM and SIGINT stop the program in order: the
// handler only records the signal; waits and the area pass look at it.
#pragma once

void installStopSignals();
bool stopRequested();
// For tests: pretend a stop signal arrived, or clear it.
void setStopRequested(bool requested);
