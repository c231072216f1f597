#include "filelist/list_state.h"

#include "platform/run_lock.h"

ListState listState;

void resetListState() {
  closeListingFiles();
  listState = ListState{};
}

void closeListingFiles() {
  if (listState.newListing) std::fclose(listState.newListing);
  if (listState.backupFile) std::fclose(listState.backupFile);
  listState.newListing = listState.backupFile = nullptr;
  listState.inputEnd = LLONG_MAX;
  std::vector<KeptStretch>().swap(listState.keptStretches);
  releaseListingLock(listState.lockFd);
}
