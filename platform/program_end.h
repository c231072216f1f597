// Ending the program: unwinds to the program entry, which shuts down in order.
#pragma once

struct ProgramEnd {
  int status;
};
[[noreturn]] inline void endProgram(int status) { throw ProgramEnd{status}; }
