#include "filelist/pass_state.h"

#include "platform/run_lock.h"

Pass::~Pass() { closeListingFiles(*this); }

void closeListingFiles(Pass& pass) {
  if (pass.newListing) std::fclose(pass.newListing);
  if (pass.backupFile) std::fclose(pass.backupFile);
  pass.newListing = pass.backupFile = nullptr;
  pass.inputEnd = LLONG_MAX;
  releaseListingLock(pass.lockFd);
}
