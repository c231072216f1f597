// SIGHUP (terminal gone), SIGTERM and SIGINT stop the program in order: the
// handler only records the signal; waits and the area pass look at it.
#pragma once
#include <csignal>

void installStopSignals();
bool stopRequested();
// The signal that asked for the stop, 0 when none did (or a test pretended).
int stopSignal();
// "SIGTERM" and the like; "a stop request" when no signal is known.
const char* stopSignalName();
// For tests: pretend a stop signal arrived, or clear it.
void setStopRequested(bool requested);
// The stop signals, for waits that must not miss one (ppoll with a mask).
sigset_t stopSignalSet();
