#include "filelist/area_pass.h"

#include "description/editor.h"

ListState listState;

void resetListState() {
  closeListingFiles();
  listState = ListState{};
}

// Placeholders until the listing pass exists.
void AreaPass() {}
void finishInterruptedPass() {}
void closeListingFiles() {
  if (listState.newListing) std::fclose(listState.newListing);
  if (listState.backupFile) std::fclose(listState.backupFile);
  listState.newListing = listState.backupFile = nullptr;
}
void handleListedFile(const char* fileName) { editDescription(fileName); }
void keepOldEntry() { listState.lastKey = 0; }
void copyEntryUnchanged() {}
