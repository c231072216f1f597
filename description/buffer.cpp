#include "description/buffer.h"

#include <cstring>

DescriptionState description;

void resetDescriptionState() { description = DescriptionState{}; }

void clearDescription() {
  std::memset(description.DescriptionBuffer, 0, sizeof description.DescriptionBuffer);
}

// The rest of this file arrives with the description editor.
bool currentLineEmpty() { return true; }
bool lineAboveEmpty() { return true; }
bool currentPageIncomplete() { return true; }
bool previousPageIncomplete() { return true; }
void turnPageForward() {}
void turnPageBack() {}
void showDescriptionPage() {}
void showLineRangeMessage() {}
