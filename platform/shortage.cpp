/*
 * Keeps one errno per thread, so a shortage met by one thread never shows in another.
 */
#include "platform/shortage.h"

#include <cerrno>

namespace {
thread_local int shortageHere = 0;
}  // namespace

bool startShortage(int error) {
  return error == EAGAIN || error == ENOMEM || error == EMFILE || error == ENFILE;
}

int lastStartShortage() { return shortageHere; }

void clearStartShortage() { shortageHere = 0; }

void noteShortage(int error) {
  if (startShortage(error)) shortageHere = error;
}

// Unlike noteShortage this overwrites: 0 or ENOENT clears an earlier EAGAIN.
void noteRunStart(int startShortageError) { shortageHere = startShortage(startShortageError) ? startShortageError : 0; }
