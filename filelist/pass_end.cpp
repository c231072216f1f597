// The end of a stopped or interrupted pass: the rest of the old listing
// carried over and committed, and the words for what became of it.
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

PassEnd finishInterruptedPass(Pass& pass) {
  if (pass.listingNew && pass.newListing) {  // an area's first listing is made whole or not at all
    closeListingFiles(pass);
    if (writesFromStart(pass)) unlink(pass.temporaryHost.c_str());
    pass.pendingFrom = -1;
    recordPassEnd(pass, PassEnd::NoPassOpen);
    return PassEnd::NoPassOpen;
  }
  FILE* in = pass.backupFile;
  if (!in || !pass.newListing || pass.pendingFrom < 0) return PassEnd::NoPassOpen;
  if (!pass.writeFailed && std::fseek(in, pass.pendingFrom, SEEK_SET) == 0) {
    pass.backupOffset = pass.pendingFrom;
    // The rest of the listing as DOS text: CR dropped, Ctrl-Z the end.
    char chunk[1 << 15];
    bool ended = false;
    while (!ended && !pass.writeFailed && pass.backupOffset < pass.inputEnd) {
      std::size_t want = static_cast<std::size_t>(std::min<long long>(sizeof chunk, pass.inputEnd - pass.backupOffset));
      std::size_t got = std::fread(chunk, 1, want, in);
      if (got == 0) break;
      pass.backupOffset += static_cast<long>(got);
      std::size_t kept = 0;
      for (std::size_t i = 0; i < got; ++i) {
        ListingByte rule = listingByte(chunk[i], 0);  // written on as text: where pieces end does not matter
        if (rule == ListingByte::EndsListing) {
          ended = true;
          break;
        }
        if (rule != ListingByte::Dropped) chunk[kept++] = chunk[i];
      }
      writeListingText(pass, chunk, kept);
    }
  }
  PassEnd end = commitNewListing(pass);
  pass.pendingFrom = -1;  // ended: a shutdown after it finds nothing to complete
  recordPassEnd(pass, end);
  if (end == PassEnd::LeftUnchanged)
    setClosingText("Error Writing " + pass.listingName + "; the listing was left as it was.", true);
  else if (end == PassEnd::KeptAside)
    setClosingText(pass.listingName + " changed during the pass and was left as it was; the new listing is kept as " +
                       pass.result.keptAsName + ".",
                   true);
  return end;
}

std::string passEndText(Pass& pass, PassEnd end) {
  std::string area = "area " + pass.request.area.number + "'s listing " + pass.listingName;
  switch (end) {
    case PassEnd::Replaced:
      return area + " was completed from the backup";
    case PassEnd::LeftUnchanged:
      return area + " could not be written and was left as it was";
    case PassEnd::KeptAside:
      return area + " changed meanwhile and was left as it was; the new listing is kept as " + pass.result.keptAsName;
    case PassEnd::NoPassOpen:
      break;
  }
  return NoPassText;
}
