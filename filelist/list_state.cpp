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
  listState.keptStretches.release();
  releaseListingLock(listState.lockFd);
}

void KeptStretches::add(const KeptStretch& s) {
  if (s.length <= 0 || s.length > UINT16_MAX) return;
  if (s.oldAt != oldEnd || s.newAt != newEnd) runs.push_back(Run{s.oldAt, s.newAt, lengths.size()});
  lengths.push_back(static_cast<uint16_t>(s.length));
  oldEnd = s.oldAt + s.length;
  newEnd = s.newAt + s.length;
}

void KeptStretches::forEach(const std::function<bool(const KeptStretch&)>& visit) const {
  for (std::size_t r = 0; r < runs.size(); ++r) {
    std::size_t last = r + 1 < runs.size() ? runs[r + 1].first : lengths.size();
    KeptStretch s{runs[r].oldAt, runs[r].newAt, 0};
    for (std::size_t i = runs[r].first; i < last; ++i) {
      s.length = lengths[i];
      if (!visit(s)) return;
      s.oldAt += s.length;
      s.newAt += s.length;
    }
  }
}

void KeptStretches::release() { *this = KeptStretches{}; }
