// The full-screen operator: the editor and the missing-file prompt.
#pragma once

#include "filelist/pass_operator.h"

PassOperator& screenOperator();

// The missing-file prompt's answers, which last the run.
struct MissingFileAnswers {
  bool askAutoRemove = true;  // the automatic-removal question is still to come
  bool autoRemove = false;    // missing files are dropped without a prompt
};
MissingFileAnswers& missingFileAnswers();
void resetScreenOperator();
