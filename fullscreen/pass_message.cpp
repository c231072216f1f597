/*
 * Turns the result of a pass into the text and colours of two message rows, and joins such rows
 * into one line of plain text. The note picks the wording; a finished pass goes through a further
 * choice by whether new files were sought and whether any entries were met. Nothing is drawn here:
 * the flags tell the drawing code which row goes out as board text and which colours to set.
 */
#include "fullscreen/pass_message.h"

#include <string>

namespace {
// The end of a pass that looked for new uploads counts them too.
PassMessage addedFilesMessage(const PassResult& result, const std::string& number) {
  PassMessage message;
  // An area with no entries but one added file still reads "No More Files Found ..., 1 New File
  // Added"; only when both counts are 0 does the text change and the colour become 0x8F.
  bool none = result.entries == 0 && result.addedFiles == 0;
  if (none) message.foreground = 0x8F;
  message.first = std::string(none ? "No Files Found To Add In File Area #" : "No More Files Found In File Area #") +
                  number + ", " + std::to_string(result.addedFiles) + " New File" +
                  (result.addedFiles == 1 ? "" : "s") + " Added";
  if (!result.notAdded.empty()) {
    std::string names;
    for (const std::string& name : result.notAdded) names += (names.empty() ? "" : ", ") + name;
    // The label's 11 characters and 58 of names fill the 69 columns of the row; a longer list is
    // cut, even inside a name.
    message.second = "Not Added: " + names.substr(0, 58);
  }
  message.foregroundAfter = 15;
  return message;
}

PassMessage doneMessage(const PassResult& result, const std::string& number) {
  PassMessage message = result.newFilesSought ? addedFilesMessage(result, number)
                        : result.entries == 0 ? PassMessage{0x8F, "No Files Found To Add In File Area #" + number, "", true, 15}
                                              : PassMessage{-1, "No More Files Found In File Area #" + number, "", true, 15};
  // A late note goes before a history error, and either one takes the place of the "Not Added"
  // names in the second row.
  if (!result.lateNote.empty()) {
    message.second = result.lateNote;
    message.secondIsBoardText = true;
  } else if (!result.historyError.empty()) {
    // The listing is replaced; only its copy in the history is missing.
    const std::string& error = result.historyError;
    // Only what follows the last ": " is shown: "copy: x: No space" gives "No space". An error
    // without that mark is shown whole.
    std::size_t reason = error.rfind(": ");
    message.second = "History Copy Failed: " + (reason == std::string::npos ? error : error.substr(reason + 2));
    message.secondIsBoardText = false;
  }
  return message;
}

// Row 22 names the directory, its end where the row is too short; row 23
// says why.
PassMessage directoryMessage(const PassResult& result) {
  const std::string label = "Download Directory Not Found: ";
  // The label takes 30 of the 69 columns, which leaves 39. A path of 50 characters becomes "..."
  // and its last 36.
  const std::size_t room = 69 - label.size();
  const std::string& path = result.noteName;
  std::string shown = path.size() <= room ? path : "..." + path.substr(path.size() - (room - 3));
  PassMessage message{15, label + shown, result.noteReason, false};
  // Set by name because it is the last member; the false above belongs to the second row, the
  // reason.
  message.firstIsBoardText = true;
  return message;
}

// The rows of a failure: what went wrong, and the name it concerns.
PassMessage failure(const char* first, const std::string& name) { return PassMessage{-1, first, name}; }
}  // namespace

PassMessage passMessage(const PassResult& result, const std::string& areaNumber) {
  std::string area = "File Area #" + areaNumber;
  switch (result.note) {
    case PassNote::None:
      break;
    case PassNote::CdRomArea:
      return PassMessage{0x8F, area + " is A Cd-Rom Area!", ""};
    case PassNote::PathTooLong:
      return PassMessage{15, result.noteName + " Longer Than " + std::to_string(result.noteLimit) + " Characters!",
                         area + " Not Processed", false};
    case PassNote::DirectoryUnreadable:
      return directoryMessage(result);
    case PassNote::OpenFailed:
      return failure("Error Opening:", result.noteName);
    case PassNote::ListingUnsafe:
      return failure("Listing Cannot Be Replaced Safely, Not Processed:", result.noteName);
    case PassNote::OldBackupStays:
      return failure("Old Backup Cannot Be Deleted, Listing Left Unchanged:", result.noteName);
    case PassNote::BackupNotMade:
      return failure("Backup Cannot Be Made, Listing Left Unchanged:", result.noteName);
    case PassNote::WriteFailed:
      return failure("Error Writing, Listing Left Unchanged:", result.noteName);
    case PassNote::KeptAside:
      return failure("Listing Changed During The Pass, New Listing Kept As:", result.noteName);
    case PassNote::BeingProcessed:
      return PassMessage{15, area + " Is Being Processed By Another Run", ""};
    case PassNote::NotLocked:
      return PassMessage{15, area + " Cannot Be Locked", result.noteReason, false};
    case PassNote::Done:
      return doneMessage(result, areaNumber);
  }
  // The empty first row tells showPassMessage to leave the screen as it is.
  return {};
}

std::string messageText(const PassMessage& message) {
  // What rows 22 and 23 hold from column 6 to 74.
  std::string text;
  for (const std::string* row : {&message.first, &message.second}) {
    std::string part = row->substr(0, 69);
    // Trimmed after the cut, so blanks the cut leaves at the end go too. For a row of blanks only,
    // npos + 1 wraps to 0 and the whole part is erased.
    part.erase(part.find_last_not_of(' ') + 1);
    if (part.empty()) continue;
    if (!text.empty()) text += ' ';
    text += part;
  }
  return text;
}
