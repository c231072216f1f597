// The pass over one area: the listing becomes the backup, and a new listing
// is written from it line by line.
#include "filelist/area_pass.h"

#include <cstring>
#include <filesystem>

#include "app/config.h"
#include "areas/area_file.h"
#include "console/console.h"
#include "console/screen.h"
#include "description/buffer.h"
#include "description/extract.h"
#include "platform/dosfs.h"
#include "platform/signals.h"

ListState listState;

void resetListState() {
  closeListingFiles();
  listState = ListState{};
}

void closeListingFiles() {
  if (listState.newListing) std::fclose(listState.newListing);
  if (listState.backupFile) std::fclose(listState.backupFile);
  listState.newListing = listState.backupFile = nullptr;
}

namespace {
constexpr std::size_t ListingBufferSize = 1 << 16;

void showFailure(const char* first, const std::string& second) {
  clearMessageLines(22, 23);
  moveCursor(6, 22);
  writeText("\a%s", first);
  moveCursor(6, 23);
  writeText("%s", second.c_str());
}

bool existsOnDisk(const std::string& host) {
  std::error_code ec;
  return !host.empty() && std::filesystem::exists(std::filesystem::symlink_status(host, ec));
}

// The backup takes the listing's place again: the board must not be left
// without its listing.
bool putListingBack() {
  bool restored = std::rename(listState.backupHost.c_str(), listState.listingHost.c_str()) == 0;
  forgetDirectories();
  return restored;
}

// A write to the new listing failed: the partial listing goes and the backup
// takes the listing's place again, so the area is exactly as before the pass.
// When even that rename fails, the partial listing is removed all the same:
// left behind, the next pass would make it the backup in place of the only
// complete copy.
bool abandonPass() {
  if (listState.newListing) std::fclose(listState.newListing);
  if (listState.backupFile) std::fclose(listState.backupFile);
  listState.newListing = listState.backupFile = nullptr;
  bool restored = putListingBack();
  if (!restored) std::remove(listState.listingHost.c_str());
  listState.pendingFrom = -1;
  listState.writeFailed = false;
  return restored;
}

void reportAbandonedPass(bool restored) {
  if (restored)
    showFailure("Error Writing, Listing Left Unchanged:", listState.listingName);
  else
    showFailure("Error Writing, Listing Kept As:", listState.backupName);
}

bool listingWritten() {
  if (!listState.writeFailed && std::fflush(listState.newListing) != 0) listState.writeFailed = true;
  if (std::ferror(listState.newListing)) listState.writeFailed = true;
  return !listState.writeFailed;
}

void handleEntryLine() {
  char name[FileNameMax + 1];
  upperFirstToken(listState.listLine, listState.listLineLength, name);
  ++listState.entryCounter;
  computeFileFacts(name);
  handleListedFile(name);
  if (listState.lastKey == Key::F2) {
    collectExtraInfo();
    writeEntry(name);
  } else {
    // A left-out entry takes its continuation lines with it now, so that an
    // interruption never hangs them on the entry before.
    skipContinuationLines();
  }
  listState.lastKey = 0;
  description.editorPage = 0;
  description.firstShownLine = 0;
}
}  // namespace

void AreaPass() {
  showScreen(2);
  const char* areaName = takeAreaName();
  const char* downloadPath = takeDownloadPath();
  const bool cdRom = isCdRomArea();
  const char* number = areas.AreaNumberText;

  char answer = programConfig.CdRomAnswer[0];
  if (cdRom && (answer == 'N' || answer == 'n')) {
    clearMessageLines(22, 23);
    moveCursor(6, 22);
    setForeground(0x8F);
    writeText("\aFile Area #%s is A Cd-Rom Area!", number);
    return;
  }
  if (!formListingNames(cdRom, downloadPath, programConfig.DisplayPath, number, listState.listingName,
                        listState.backupName)) {
    clearMessageLines(22, 23);
    moveCursor(6, 22);
    setForeground(15);
    writeText("\aDisplay Path Longer Than %d Characters!", DisplayPathUsable);
    moveCursor(6, 23);
    writeText("File Area #%s Not Processed", number);
    return;
  }

  setForeground(15);
  moveCursor(7, 12);
  writeText("%3s", number);
  moveCursor(13, 12);
  writeText("%-40s", areaName);
  moveCursor(56, 12);
  writeText("%s", cdRom ? "TRUE " : "FALSE");

  if (!isPlainFile(listState.listingName)) {
    showFailure("Error Opening:", listState.listingName);
    setClosingText("Error Opening: " + listState.listingName, true);
    endProgram(1);
  }

  // Both host names are fixed now: the backup keeps the spelling an old
  // backup had, and the new listing is created under the listing's spelling.
  listState.listingHost = hostPath(listState.listingName);
  listState.backupHost = hostPath(listState.backupName);
  if (existsOnDisk(listState.backupHost) && !dosDelete(listState.backupName)) {
    showFailure("Old Backup Cannot Be Deleted, Listing Left Unchanged:", listState.backupName);
    return;
  }
  bool renamed = std::rename(listState.listingHost.c_str(), listState.backupHost.c_str()) == 0;
  forgetDirectories();
  if (!renamed) {
    showFailure("Listing Cannot Be Renamed, Listing Left Unchanged:", listState.listingName);
    return;
  }

  listState.backupFile = std::fopen(listState.backupHost.c_str(), "rb");
  if (!listState.backupFile) {
    putListingBack();
    showFailure("Error Opening:", listState.backupName);
    return;
  }
  std::setvbuf(listState.backupFile, nullptr, _IOFBF, ListingBufferSize);
  listState.newListing = std::fopen(listState.listingHost.c_str(), "wb");
  forgetDirectories();
  if (!listState.newListing) {
    std::fclose(listState.backupFile);
    listState.backupFile = nullptr;
    putListingBack();
    showFailure("Error Opening:", listState.listingName);
    return;
  }
  std::setvbuf(listState.newListing, nullptr, _IOFBF, ListingBufferSize);
  listState.writeFailed = false;
  listState.backupOffset = 0;
  listState.lineOpen = false;
  listState.bytesWritten = 0;
  listState.pendingFrom = 0;

  deleteDescriptionFiles();

  listState.entryCounter = 0;
  for (;;) {
    if (stopRequested()) endProgram(1);
    // pendingFrom stays at the start of the line in hand until the line is
    // dealt with: an interruption carries it over as it was.
    if (!readListLine()) break;
    unsigned long long writtenBefore = listState.bytesWritten;
    switch (classifyLine(listState.listLine, listState.listLineLength)) {
      case ListingFileLine: {
        char token[FileNameMax + 1];
        upperFirstToken(listState.listLine, listState.listLineLength, token);
        clearMessageLines(22, 23);
        moveCursor(6, 22);
        setForeground(15);
        writeText("Skipping %s", token);
        skipContinuationLines();
        break;
      }
      case ContinuationLine:
        break;
      case OtherLine:
        writeListLine();
        break;
      case EntryLine:
        handleEntryLine();
        break;
    }
    // A line dropped behind a cut piece must not glue what follows onto it.
    if (listState.bytesWritten == writtenBefore) endOpenLine();
    if (listState.writeFailed) {
      reportAbandonedPass(abandonPass());
      return;
    }
    listState.pendingFrom = listState.backupOffset;
  }
  // Some file systems report a failed write only when the file is closed.
  bool written = listingWritten();
  if (written) {
    written = std::fclose(listState.newListing) == 0;
    listState.newListing = nullptr;
  }
  if (!written) {
    reportAbandonedPass(abandonPass());
    return;
  }
  listState.pendingFrom = -1;

  if (listState.entryCounter == 0) {
    setForeground(0x8F);
    clearMessageLines(22, 23);
    moveCursor(6, 22);
    writeText("\aNo Files Found To Add In File Area #%s", number);
  } else {
    clearMessageLines(22, 23);
    moveCursor(6, 22);
    writeText("\aNo More Files Found In File Area #%s", number);
  }
  setForeground(15);
}

void finishInterruptedPass() {
  FILE* in = listState.backupFile;
  if (!in || !listState.newListing || listState.pendingFrom < 0) return;
  if (!listState.writeFailed && std::fseek(in, listState.pendingFrom, SEEK_SET) == 0) {
    listState.backupOffset = listState.pendingFrom;
    // The rest of the backup as DOS text: CR dropped, Ctrl-Z the end.
    char chunk[1 << 15];
    bool ended = false;
    while (!ended && !listState.writeFailed) {
      std::size_t got = std::fread(chunk, 1, sizeof chunk, in);
      if (got == 0) break;
      std::size_t kept = 0;
      for (std::size_t i = 0; i < got; ++i) {
        if (chunk[i] == 0x1A) {
          ended = true;
          break;
        }
        if (chunk[i] != '\r') chunk[kept++] = chunk[i];
      }
      writeListingText(chunk, kept);
    }
  }
  if (!listingWritten()) {
    bool restored = abandonPass();
    setClosingText(restored ? "Error Writing " + listState.listingName + "; the listing was left as it was."
                            : "Error Writing " + listState.listingName + "; the old listing is kept as " +
                                  listState.backupName + ".",
                   true);
  }
  listState.pendingFrom = -1;
}
