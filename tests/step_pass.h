// The pass that the tests of single steps drive by hand, as runAreaPass
// holds one for its steps.
#pragma once
#include <memory>

#include "filelist/pass_state.h"

inline std::unique_ptr<Pass>& heldStepPass() {
  static std::unique_ptr<Pass> pass;
  return pass;
}
inline Pass& stepPass() {
  std::unique_ptr<Pass>& pass = heldStepPass();
  if (!pass) pass = std::make_unique<Pass>();
  return *pass;
}
// Its files closed and its state gone, as when runAreaPass returns.
inline void endStepPass() { heldStepPass().reset(); }
