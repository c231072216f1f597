// A file and its entry moved to another area, in an order that a kill at
// any moment leaves the file listed in one area at least: the file copied
// under a temporary name, synced and renamed into place; the target listing
// committed with the entry; the source listing committed without it; then
// the source file removed. A rerun finishes a move that was cut short.
#pragma once
#include <cstdio>
#include <string>

#include "single/single_pass.h"

enum class MoveStep { None, Copied, TargetListed, SourceUnlisted, SourceRemoved };

struct MoveRequest {
  std::string name;          // as typed; matched without regard to case
  int fromArea = 0, toArea = 0;
  SinglePassRequest base;    // the passes' settings (no plans)
  // The move ends after this step as a kill there would leave it; None runs it whole.
  MoveStep stopAfter = MoveStep::None;
};

// The move, said step by step to `out`; the exit status (0 done, 1 not).
// The area database must be open.
int moveFile(const MoveRequest& request, std::FILE* out);
