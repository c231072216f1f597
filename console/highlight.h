// The highlight bar: recolours the current list row or description line.
#pragma once

enum class HighlightMode { ListRows = 0, EditorRows = 1 };

// Gives the row of SavedCursor its normal colours back.
void restoreSavedRow(HighlightMode mode);
// Puts the bar on the cursor's row.
void highlightCursorRow(HighlightMode mode);
