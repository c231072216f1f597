// A kept listing put back in the listing's place, the way a pass replaces it.
#include "filelist/area_pass.h"
#include "filelist/pass_parts.h"
#include "filelist/entry_step.h"
#include "filelist/list_format.h"
#include "filelist/list_state.h"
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
std::string restoreFailure(PassEnd end) {
  if (!listState.result.refusal.empty()) return listState.result.refusal;
  if (end == PassEnd::KeptAside) return passEndText(end);
  return "listing " + listState.listingName + " could not be written; it is as it was";
}

// The lock, the target and a new listing beside it, as a pass takes them.
bool openRestoreTarget() {
  resolveListingTarget();
  if (!takeAreaLock(areas.AreaNumberText)) return false;
  listState.temporaryHost = temporaryListingName(listState.targetHost);
  removeStaleTemporaries();
  if (!listState.request.historyDirectory.empty()) removeDeadTemporaries(passHistoryFolder());
  if (!openListing()) return false;
  struct stat st {};
  bool looked = fstat(fileno(listState.backupFile), &st) == 0;
  if (looked && separateLinkedBackup(st)) looked = fstat(fileno(listState.backupFile), &st) == 0;
  std::string why = looked ? listingRefusal(st) : "";
  if (!why.empty()) {
    listState.result.refusal = "not processed: listing " + listState.listingName + " cannot be replaced: " + why;
    return false;
  }
  return createTemporaryListing();
}
}  // namespace

PassResult restoreListing(const std::string& sourceHost, const PassRequest& request, bool exact) {
  beginPass(request);
  listState.request.dryRun = false;
  listState.rotateBackup = false;
  if (!formListingNames(isCdRomArea(), takeDownloadPath(), programConfig.DisplayPath, areas.AreaNumberText,
                        listState.listingName, listState.backupName) ||
      !isPlainFile(listState.listingName)) {
    listState.result.refusal =
        "Error Opening: " + listState.listingName + ": " + openFailureReason(listState.listingName, ENOENT);
    return passResult();
  }
  FILE* source = std::fopen(sourceHost.c_str(), "rbe");
  if (!source) {
    listState.result.refusal = sourceHost + ": " + std::strerror(errno);
    return passResult();
  }
  listState.listingHost = hostPath(listState.listingName);
  listState.backupHost = hostPath(listState.backupName);
  bool ready = openRestoreTarget();
  if (ready) {
    startPassState();
    std::string bytes = fileBytes(source, LLONG_MAX);
    if (!exact) {
      CarriedUploads uploads = uploadsSince(fileBytes(listState.backupFile, listState.inputEnd), bytes);
      bytes = withUploads(std::move(bytes), uploads);
      listState.result.carriedOver = uploads.names;
    }
    writeListingBytes(bytes.data(), bytes.size());
  }
  std::fclose(source);
  PassEnd end = ready ? commitNewListing() : PassEnd::NoPassOpen;
  closeListingFiles();
  listState.result.end = end;
  if (end != PassEnd::Replaced) listState.result.refusal = restoreFailure(end);
  return passResult();
}
