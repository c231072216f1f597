#include <cstdio>
#include <exception>
#include <string>

#include "app/config.h"
#include "console/console.h"
#include "platform/signals.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  std::string error;
  if (!terminalStart(error)) {
    std::fprintf(stderr, "rezevori: %s\n", error.c_str());
    return 1;
  }
  installStopSignals();
  int status = 1;
  try {
    status = runProgram(argc, argv);
  } catch (const std::exception& e) {
    setClosingText(std::string("rezevori: ") + e.what(), true);
  }
  terminalStop();
  return status;
}
