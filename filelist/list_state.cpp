/*
 * Holds the listing state shared by the program, lets go of its files and lock, and records the
 * stretches kept from the old listing.
 */
#include "filelist/list_state.h"

#include "platform/run_lock.h"

ListState listState;

void resetListState() {
  // Closed first: the assignment below would lose the open streams.
  closeListingFiles();
  listState = ListState{};
}

void closeListingFiles() {
  if (listState.newListing) std::fclose(listState.newListing);
  if (listState.backupFile) std::fclose(listState.backupFile);
  listState.newListing = listState.backupFile = nullptr;
  listState.inputEnd = LLONG_MAX;
  listState.keptRuns.release();
  releaseListingLock(listState.lockFd);
}

// A stretch that goes on from the last in both listings lengthens it: 0 to 0 for 10 bytes, then 10
// to 10, is one run. With Cap runs held, a stretch that does not join the last is dropped.
void KeptRuns::add(const KeptStretch& s) {
  if (s.length <= 0) return;
  if (!runs.empty() && runs.back().oldAt + runs.back().length == s.oldAt &&
      runs.back().newAt + runs.back().length == s.newAt) {
    runs.back().length += s.length;
    return;
  }
  if (runs.size() < Cap) runs.push_back(s);
}

// The swap gives the memory back, which clear() would keep.
void KeptRuns::release() { std::vector<KeptStretch>().swap(runs); }
