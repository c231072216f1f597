// Ending the program: unwinds to the program entry, which shuts down in order.
#pragma once
#include <string>

struct ProgramEnd {
  int status;
  // What became of the listing of a pass that was stopped and ended
  // already; empty when none was.
  std::string passEndText = {};
};
[[noreturn]] inline void endProgram(int status) { throw ProgramEnd{status}; }
[[noreturn]] inline void endProgramAfterPass(int status, const std::string& passEndText) {
  throw ProgramEnd{status, passEndText};
}
