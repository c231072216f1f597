#include <cstdio>
#include <string>

#include "app/config.h"
#include "platform/signals.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  std::string error;
  if (!terminalStart(error)) {
    std::fprintf(stderr, "rezevori: %s\n", error.c_str());
    return 1;
  }
  installStopSignals();
  int status = runProgram(argc, argv);
  terminalStop();
  return status;
}
