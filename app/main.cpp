/*
 * Sends the parsed command line to an immediate answer, the batch pass or the full-screen program,
 * and turns a std::exception escaping either of the last two into exit status 1.
 */
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/batch_command.h"
#include "app/command_line.h"
#include "app/program.h"
#include "console/console.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace {
// The batch pass runs without a terminal; whatever escapes it is a failure.
int runBatchToTheEnd(const CommandLine& line) {
  installStopSignals();
  try {
    return runBatch(line);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rezevori: %s\n", e.what());
    return 1;
  }
}

int runOnTheTerminal(const CommandLine& line) {
  std::string error;
  if (!terminalStart(error)) {
    std::fprintf(stderr, "rezevori: %s\n", error.c_str());
    return 1;
  }
  installStopSignals();
  // Stays 1 when runFullScreen throws, as the assignment then never happens.
  int status = 1;
  try {
    status = runFullScreen(line);
  } catch (const std::exception& e) {
    setClosingText(std::string("rezevori: ") + e.what(), true);
  }
  // Reached after a caught exception too, so the started terminal is stopped either way.
  terminalStop();
  return status;
}
}  // namespace

int main(int argc, char** argv) {
  CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  int status = 0;
  // False for --edit, which therefore goes on to the terminal below.
  if (answerCommandLine(line, status)) return status;  // no terminal for these
  if (line.mode == RunMode::Batch) return runBatchToTheEnd(line);
  return runOnTheTerminal(line);
}
