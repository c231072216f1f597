// The pass over one area as a function: a request in, a result out, and
// what became of each entry handed to the caller's sink as the pass goes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/area_file.h"
#include "description/buffer.h"
#include "description/description_load.h"
#include "description/outcome.h"
#include "filelist/file_facts.h"

struct PassOperator;

// How a pass left its listing.
enum class PassEnd {
  NoPassOpen,     // no listing was being written
  Replaced,       // the new listing took the old one's place
  LeftUnchanged,  // a write failed: the listing is as it was before the pass
  KeptAside,      // the listing changed meanwhile: the new one has a name of its own
};

// What the operator wants done with the entry in hand.
enum class EntryAction : uint8_t {
  Save,            // the entry written afresh from the description buffer
  Keep,            // the old entry, byte for byte
  KeepFreshFacts,  // the old entry with its fixed columns written from the file
  LeaveOut,        // the entry dropped
  Stop,            // the pass ends here; the rest of the listing is kept as it was
};

struct EntryDecision {
  EntryAction action = EntryAction::Keep;
  // How the file's description was sought, and the program that ran.
  ExtractionOutcome why = ExtractionOutcome::NotAnArchive;
  const char* unpacker = "";
  bool unread = false;          // kept without a look: its size and date are as listed
  bool foreignColumns = false;  // fresh facts were wanted, but the columns are not laid out as written here
  DescriptionLoad load = {};   // what loading the description made of it: wrapped, cut, no text
  std::string_view verbatim = {};  // Save: these lines (CR LF ended) in place of a regenerated entry
  // Save: the description's lines to write (the operator's buffer, which
  // stays as it is), when not `verbatim`.
  const DescriptionText* words = nullptr;
  // The size and date written (Save, KeepFreshFacts): the entry's own, as
  // the operator was handed them, when none.
  const FileFacts* facts = nullptr;
  // Stop because the program ends (a signal, the window's ending keys):
  // the status it ends with; -1 for the operator's own stop.
  int endStatus = -1;
};

// A Save of `words`.
inline EntryDecision saveWords(const DescriptionText& words) {
  EntryDecision decision{EntryAction::Save};
  decision.words = &words;
  return decision;
}

enum class EntryKind : uint8_t {
  Listed,   // an entry whose file is in the download directory
  Missing,  // an entry whose file is not
  New,      // a file of the download directory no listing names
  Refused,  // such a file whose name cannot stand in a listing
  Line,     // a line of the listing that is no entry: kept, or left out
};

struct EntryOutcome {
  EntryKind kind = EntryKind::Listed;
  const char* name = "";  // upper-cased, as the listing names it
  EntryDecision decision;
  std::string_view oldBytes;  // the entry's lines in the old listing (none for a new file)
  std::string_view newBytes;  // what the new listing got for it
};
using EntrySink = std::function<void(const EntryOutcome&)>;

// What a pass has to tell when it ends or cannot start, as a kind; the
// values it names are in the result. The screen makes its message rows of
// it (fullscreen/pass_message.h), the reports their lines of those rows.
enum class PassNote : uint8_t {
  None,                 // nothing to tell
  CdRomArea,            // a CD-ROM area the configuration leaves alone
  PathTooLong,          // `noteName` ("Download Path", "Display Path") is longer than `noteLimit`
  DirectoryUnreadable,  // the download directory `noteName` cannot be read: `noteReason`
  OpenFailed,           // `noteName` cannot be opened (the listing, or its new listing made)
  ListingUnsafe,        // the listing `noteName` cannot be replaced safely
  OldBackupStays,       // the old backup `noteName` cannot be deleted
  BackupNotMade,        // the backup `noteName` cannot be made
  WriteFailed,          // a write failed: the listing `noteName` is as it was
  KeptAside,            // the listing changed meanwhile: the new one is kept as `noteName`
  BeingProcessed,       // another run holds the area's lock
  NotLocked,            // the lock cannot be taken: `noteReason`
  Done,                 // the listing was replaced
};

struct PassRequest {
  AreaRecord area;  // the area the pass is over
  PassOperator* passOperator = nullptr;  // who decides; when null, every entry stays as listed
  bool dryRun = false;       // nothing is written on the board
  bool addNewFiles = false;  // files no listing names are offered after the last entry
  bool waitForLock = false;  // wait for another run to let go instead of skipping
  int waitLimitSeconds = 600;  // and give up after this long
  // The new listing is written on the board only when it differs from the
  // listing: the backup and the temporary beside the listing wait for that.
  bool leaveEqualListing = false;
  std::string historyDirectory;  // replaced listings are kept here; none when empty
  int historyKeep = 10;          // listings kept per area
  EntrySink sink;                // told of every entry; none when empty
  // The run as the listing it replaces records it in the history: "batch",
  // "full screen", "restore" or a single-file command such as "--describe",
  // and the options that change what it writes, as typed.
  std::string runMode = "full screen";
  std::string runOptions;
};

struct PassResult {
  PassEnd end = PassEnd::NoPassOpen;
  // Why the area was not processed: "not processed: ..." or "skipped: ...";
  // empty when it was, or when only the message rows say why.
  std::string refusal;
  bool listingMissing = false;  // the listing is not there
  bool cdRomRefused = false;    // a CD-ROM area the configuration leaves alone
  PassNote note = PassNote::None;
  std::string noteName, noteReason;
  int noteLimit = 0;
  bool newFilesSought = false;  // the pass looked for new uploads
  unsigned entries = 0;       // entry lines of the listing
  unsigned addedFiles = 0;    // new files added
  unsigned changedEntries = 0;  // entries written with other bytes than they had
  unsigned removedEntries = 0;  // entries left out
  unsigned skippedLines = 0;  // listing-file lines dropped
  std::vector<std::string> notAdded;  // new names that cannot stand in a listing
  std::string listingName, backupName;  // DOS names
  std::string listingHost;
  std::string keptAsName;     // DOS name of a new listing kept aside
  std::string historyError;   // why the replaced listing is not in the history
  std::string historyKept;    // the generation that holds it, empty when none does (--keep 0)
  std::vector<std::string> carriedOver;  // a restore's uploads kept from the listing it replaced
  std::string lateNote;       // what the commit's last moments left where (a half line, an edit)
  bool lateEditCarried = false;  // the note names an edit carried into the new listing: no failure
  bool nothingWritten = false;  // the new listing was the listing byte for byte: nothing on the board was touched
  // The listing was not replaced as the pass wrote it: left unchanged, kept
  // aside, or a line the board left unfinished or edited at the rename.
  bool replaceFailed = false;
  // The pass was stopped: the rest of the old listing was carried over and
  // committed already; the program ends with `stopStatus`.
  bool stopped = false;
  int stopStatus = 0;
  std::string endText;  // what became of the listing, as a stop reports it
};

// The pass over the request's area. The sink hears of every
// entry and every other line in listing order, the new files last: their
// old bytes laid end to end are the listing the pass read, their new bytes
// the listing it wrote.
PassResult runAreaPass(const PassRequest& request);
