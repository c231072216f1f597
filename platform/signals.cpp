#include "platform/signals.h"

#include <atomic>

namespace {
// Set in the handler, read by the unpacker workers too: lock-free atomics
// are safe in both.
std::atomic<int> stopFlag{0};
std::atomic<int> stopNumber{0};
static_assert(std::atomic<int>::is_always_lock_free);
extern "C" void onStopSignal(int signal) {
  stopNumber = signal;
  stopFlag = 1;
}
}  // namespace

void installStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a blocking read returns so the flag is seen
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

bool stopRequested() { return stopFlag != 0; }
int stopSignal() { return stopNumber; }

const char* stopSignalName() {
  switch (stopNumber) {
    case SIGHUP: return "SIGHUP";
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    default: return "a stop request";
  }
}

void setStopRequested(bool requested) {
  stopFlag = requested ? 1 : 0;
  // A pretended stop has no number, so stopSignalName falls to its default.
  stopNumber = 0;
}

sigset_t stopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}
