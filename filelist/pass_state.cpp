/*
 * Releases what a pass holds, and joins neighbouring unchanged stretches into runs.
 */
#include "filelist/pass_state.h"

#include "platform/run_lock.h"

Pass::~Pass() { closeListingFiles(*this); }

void closeListingFiles(Pass& pass) {
  if (pass.newListing) std::fclose(pass.newListing);
  if (pass.backupFile) std::fclose(pass.backupFile);
  // Cleared so that a second call, such as the destructor's, closes nothing twice.
  pass.newListing = pass.backupFile = nullptr;
  pass.inputEnd = LLONG_MAX;
  pass.keptRuns.release();
  releaseListingLock(pass.lockFd);
}

void KeptRuns::add(const KeptStretch& s) {
  if (s.length <= 0) return;
  // Joined only when adjacent in both listings: old 0, new 0, length 100 followed by 100, 100, 20
  // becomes length 120.
  if (!runs.empty() && runs.back().oldAt + runs.back().length == s.oldAt &&
      runs.back().newAt + runs.back().length == s.newAt) {
    runs.back().length += s.length;
    return;
  }
  if (runs.size() < Cap) runs.push_back(s);
}

void KeptRuns::release() { std::vector<KeptStretch>().swap(runs); }
