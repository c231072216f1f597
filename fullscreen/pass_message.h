// A pass's note as the message rows show it, and as the reports quote them.
#pragma once
#include <string>

#include "filelist/pass.h"

// What the message rows say when a pass ends or cannot start.
struct PassMessage {
  int foreground = -1;  // set before the first row; -1 keeps the current one
  std::string first;    // row 22, after a bell
  std::string second;   // row 23; board text where secondIsBoardText
  bool secondIsBoardText = true;
  int foregroundAfter = -1;
  bool firstIsBoardText = false;
};
// The rows for what `result` tells of area `areaNumber`; none for no note.
PassMessage passMessage(const PassResult& result, const std::string& areaNumber);
// The rows as one line, cut where the rows end.
std::string messageText(const PassMessage& message);
