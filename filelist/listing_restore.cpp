// A kept listing put back in the listing's place, the way a pass replaces it.
#include "filelist/area_pass.h"
#include "filelist/pass_parts.h"
#include "filelist/entry_step.h"
#include "filelist/list_format.h"
#include "filelist/pass_state.h"
#include "filelist/new_files.h"
#include "filelist/pass.h"
#include "filelist/pass_operator.h"
#include "filelist/listing_guard.h"
#include "filelist/listing_history.h"
#include "filelist/pass_note.h"
#include "filelist/listing_backup.h"
#include "filelist/restore_carry.h"
#include "filelist/listing_recheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "config/config.h"
#include "areas/area_file.h"
#include "console/console.h"
#include "areas/screen_fields.h"
#include "description/buffer.h"
#include "description/extract.h"
#include "platform/file_io.h"
#include "platform/dosfs.h"
#include "platform/file_attributes.h"
#include "platform/run_lock.h"
#include "platform/signals.h"

namespace {
// Why a restore did not put the listing back.
std::string restoreFailure(Pass& pass, PassEnd end) {
  // A refusal set by an earlier step names the actual cause, so it goes before the general texts.
  if (!pass.result.refusal.empty()) return pass.result.refusal;
  if (end == PassEnd::KeptAside) return passEndText(pass, end);
  return "listing " + pass.listingName + " could not be written; it is as it was";
}

// The lock, the target and a new listing beside it, as a pass takes them.
bool openRestoreTarget(Pass& pass) {
  resolveListingTarget(pass);
  if (!takeAreaLock(pass)) return false;
  pass.temporaryHost = temporaryListingName(pass.targetHost);
  removeStaleTemporaries(pass);
  // An empty history directory means no history is kept, so there is no folder to clear.
  if (!pass.request.historyDirectory.empty()) removeDeadTemporaries(passHistoryFolder(pass));
  if (!openListing(pass)) return false;
  struct stat st {};
  bool looked = fstat(fileno(pass.backupFile), &st) == 0;
  // When the backup was separated, the first look no longer counts: the file is looked at again,
  // so that listingRefusal judges the one now open.
  if (looked && separateLinkedBackup(pass, st)) looked = fstat(fileno(pass.backupFile), &st) == 0;
  std::string why = looked ? listingRefusal(st) : "";
  if (!why.empty()) {
    pass.result.refusal = "not processed: listing " + pass.listingName + " cannot be replaced: " + why;
    return false;
  }
  return createTemporaryListing(pass);
}
}  // namespace

// Builds the new listing from the source's bytes and commits it through the same steps as a pass.
// With `exact` the bytes go in as they are; otherwise uploads found in the present listing but not
// in the source are added, and their names reported in carriedOver. Each early return leaves its
// reason in result.refusal.
PassResult restoreListing(const std::string& sourceHost, const PassRequest& request, bool exact) {
  Pass pass;
  beginPass(pass, request);
  // Set after beginPass has taken the request, so a caller's dry run setting does not keep a
  // restore from writing.
  pass.request.dryRun = false;
  pass.rotateBackup = false;
  const AreaRecord& area = pass.request.area;
  if (!formListingNames(area.cdRom, area.downloadPath.c_str(), programConfig.DisplayPath, area.number.c_str(),
                        pass.listingName, pass.backupName) ||
      !isPlainFile(pass.listingName)) {
    pass.result.refusal =
        "Error Opening: " + pass.listingName + ": " + openFailureReason(pass.listingName, ENOENT);
    return passResult(pass);
  }
  // Opened before openRestoreTarget, so a source that cannot be read returns before the lock is
  // taken or a temporary listing made.
  FILE* source = std::fopen(sourceHost.c_str(), "rbe");
  if (!source) {
    pass.result.refusal = sourceHost + ": " + std::strerror(errno);
    return passResult(pass);
  }
  pass.listingHost = hostPath(pass.listingName);
  pass.backupHost = hostPath(pass.backupName);
  bool ready = openRestoreTarget(pass);
  if (ready) {
    startPassState(pass);
    std::string bytes = fileBytes(source, LLONG_MAX);
    if (!exact) {
      // The present listing is read only up to inputEnd. The comparison needs the source's bytes
      // whole, so it comes before they are moved into withUploads.
      CarriedUploads uploads = uploadsSince(area.downloadPath, fileBytes(pass.backupFile, pass.inputEnd), bytes);
      bytes = withUploads(std::move(bytes), uploads);
      pass.result.carriedOver = uploads.names;
    }
    writeListingBytes(pass, bytes.data(), bytes.size());
  }
  std::fclose(source);
  // Without a ready target nothing is committed, but the files are still closed below, since
  // openRestoreTarget can fail after opening some of them.
  PassEnd end = ready ? commitNewListing(pass) : PassEnd::NoPassOpen;
  closeListingFiles(pass);
  pass.result.end = end;
  // The end is stored first and the text made from it; a refusal from openRestoreTarget passes
  // through restoreFailure unchanged.
  if (end != PassEnd::Replaced) pass.result.refusal = restoreFailure(pass, end);
  return passResult(pass);
}
