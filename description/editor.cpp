#include "description/editor.h"

#include "filelist/area_pass.h"

// Placeholder: every file keeps its old entry.
void editDescription(const char*) { keepOldEntry(); }
void extractDescription() {}
