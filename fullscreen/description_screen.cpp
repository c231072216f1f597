/*
 * Takes the description out of the file in hand, with its progress on the message rows, and runs
 * the editor over it. Both ways in open the editor on the file first, because the extraction is
 * then given the name and path held in the shared description state. They part after the
 * extraction: a listed file without a description returns at once, a new file is edited
 * regardless.
 */
#include "fullscreen/description_screen.h"

#include "console/console.h"
#include "description/editor.h"
#include "description/extract.h"
#include "platform/program_end.h"

namespace {
void showExtractionMessage(const char* text) {
  clearMessageLines(22, 23);
  moveCursor(6, 22);
  writeText("%s", text);
}

// The messages of a description file found, its load, then the page.
void showFetchedDescription(const FetchedDescription& fetched) {
  if (fetched.kind != FetchedDescription::Nothing) {
    showExtractionMessage("FOUND Description file..attempting to Extract Data!!!");
    // The second message clears the first, so a failed load leaves only the error on row 22; the
    // page is drawn either way.
    if (!loadFetchedDescription(fetched)) showExtractionMessage("Error Opening File_id.diz or Desc.sdi");
  }
  showDescriptionPage();
}

bool readInProcess(const DescriptionSource& source) {
  return source.format == ArchiveType::InProcess || source.kind == DescriptionSource::InProcess;
}
}  // namespace

void extractDescriptionOnScreen(const char* listedName, const char* archivePath) {
  clearMessageLines(22, 23);
  moveCursor(6, 22);
  clearDescription();
  DescriptionSource source = sourceInHand(listedName, archivePath);
  // Stands while the fetch runs; the fetch's own outcome replaces it below.
  description.lastOutcome = source.outcome;
  description.lastUnpacker = source.unpackerName;
  if (source.knownArchive) writeText("Searching For FILE_ID.DIZ or DESC.SDI");
  // the message shows while the unpacker runs; a long in-process read
  // brings it up itself
  if (!readInProcess(source) && (source.kind == DescriptionSource::Unpacker || source.headersRead)) refreshScreen();
  FetchedDescription fetched = fetchDescriptionInHand(source, refreshScreen);
  description.lastOutcome = fetched.outcome;
  description.lastUnpacker = fetched.unpacker;
  // Tested before anything fetched is loaded or drawn.
  if (fetched.stopped) endProgram(1);
  showFetchedDescription(fetched);
}

namespace {
// The editor until F2, Esc or F10; F3 (the format turned already) and F6
// take the description out of the file again.
KeyCode editFileDescription() {
  for (;;) {
    KeyCode key = editUntilClosed();
    // Any other closing key goes to the caller, which turns it into a decision about the entry.
    if (key != Key::F3 && key != Key::F6) return key;
    extractDescriptionOnScreen(description.fileName, description.archivePath.c_str());
  }
}
}  // namespace

KeyCode editDescription(const char* fileName, const std::string& fileLine, const char* archivePath) {
  openEditorOnFile(fileName, fileLine, archivePath);
  extractDescriptionOnScreen(description.fileName, description.archivePath.c_str());
  // A zero first byte in the first row counts as no description. The 0 returned is no key, and the
  // caller then keeps the entry's old description.
  if (description.DescriptionBuffer[0][0] == 0) return 0;
  return editFileDescription();
}

KeyCode editNewFile(const char* fileName, const std::string& fileLine, const char* archivePath) {
  openEditorOnFile(fileName, fileLine, archivePath);
  extractDescriptionOnScreen(description.fileName, description.archivePath.c_str());
  // Row 23 is written after the extraction, which clears it, and the cursor then goes back to
  // where the extraction left it.
  int column = cursorColumn(), row = cursorRow();
  moveCursor(6, 23);
  writeBoardText("%s Is New: <F2> Adds It To The Listing, <ESC> Leaves It Out", fileName);
  moveCursor(column, row);
  return editFileDescription();
}
