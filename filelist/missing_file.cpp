// The per-entry step: a listed file that is not in the download directory,
// and entries carried over as they stand.
#include <cstdio>

#include "areas/area_file.h"
#include "console/console.h"
#include "console/input.h"
#include "description/editor.h"
#include "filelist/area_pass.h"
#include "filelist/pass_operator.h"
#include "platform/dosfs.h"

void handleListedFile(const char* fileName) {
  // The download path and the name, cut where the path buffer ends.
  std::size_t n = 0;
  for (const char* part : {static_cast<const char*>(areas.DownloadPath), fileName})
    for (const char* p = part; *p && n < static_cast<std::size_t>(ArchivePathMax); ++p) listState.ArchivePath[n++] = *p;
  listState.ArchivePath[n] = 0;
  // The facts of the entry looked the file up already.
  bool missing = listState.lookedUpPath == listState.ArchivePath ? !listState.lookedUpPlain
                                                                : !isPlainFile(listState.ArchivePath);
  listState.lookedUpPath.clear();
  if (missing)
    passOperator().missingFile(fileName);
  else
    passOperator().existingFile(fileName);
}

void handleMissingFile(const char* fileName) {
  if (listState.askAutoRemove) {
    clearMessageLines(22, 23);
    moveCursor(6, 22);
    writeText("Automatically Remove Files NOT in Download Directory? [Y/n]");
    KeyCode answer = waitKey();
    listState.autoRemove = !(keyChar(answer) == 'n' || keyChar(answer) == 'N');
    listState.askAutoRemove = false;
  }
  if (listState.autoRemove) {
    clearMessageLines(22, 23);
    moveCursor(6, 22);
    writeBoardText("%s Removed from DOZIDOD.AVO!", fileName);
    listState.lastKey = 0;
    return;
  }
  clearMessageLines(22, 23);
  moveCursor(6, 22);
  writeBoardText("%s NOT Found In Download Directory", fileName);
  moveCursor(6, 23);
  writeText("Press <ESC> to Remove, <F2> to Save, <F10> to Exit, <F3> auto remove");
  listState.lastKey = waitKey();
  switch (listState.lastKey) {
    case Key::F2:
      copyEntryUnchanged();
      listState.lastKey = 0;
      break;
    case Key::F10:
      // The shutdown completes the new listing from the backup and closes the
      // area file and both listings in that order.
      endProgram(0);
    case Key::F3:
      clearMessageLines(22, 23);
      moveCursor(6, 22);
      writeText("Starting Auto Removal Of Files NOT found in Download Directory");
      listState.autoRemove = true;
      break;
    default:
      break;
  }
}

void keepOldEntry() {
  clearMessageLines(22, 23);
  moveCursor(6, 22);
  writeText("FILE_ID.DIZ or DESC.SDI NOT found...keeping old description!");
  copyEntryUnchanged();
  listState.lastKey = 0;
}

void copyEntryUnchanged() { copyEntryWithFirstLine(listState.listLine, listState.listLineLength); }

void copyEntryWithFirstLine(const char* line, std::size_t length) {
  writeListingText(line, length);
  while (nextLineIsContinuation()) {
    readListLine();
    writeListLine();
  }
  // The entry is in the new listing now; an interruption resumes behind it.
  if (listState.backupFile) listState.pendingFrom = listState.backupOffset;
}
