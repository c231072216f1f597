#include <cstdio>

#include "batch/batch.h"

// Stands in until the batch pass is built.
int runBatch(const CommandLine&) {
  std::fputs("rezevori: batch mode is not built yet\n", stderr);
  return 1;
}
