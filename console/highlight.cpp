#include "console/highlight.h"

// Placeholders until the bar exists.
void restoreSavedRow(HighlightMode) {}
void highlightCursorRow(HighlightMode) {}
