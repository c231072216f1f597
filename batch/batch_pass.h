// The batch pass: whole areas refreshed without a keypress. The same area
// pass as on the screen, with the batch policy as its operator: F2 on every
// description, and missing files kept or, when asked, removed.
#pragma once
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "areas/area_file.h"
#include "batch/extraction_pool.h"
#include "batch/listing_diff.h"
#include "description/buffer.h"
#include "platform/cp437.h"

struct BatchSettings {
  bool removeMissing = false;  // missing files are dropped
  bool addNew = false;         // new uploads are added after the last entry
  bool waitForLock = false;    // an area another run holds is waited for, not skipped
  int waitLimitSeconds = 600;  // then it is skipped
  std::string historyDirectory;  // replaced listings are kept here; none when empty
  int historyKeep = 10;          // listings kept per area
  bool dryRun = false;         // nothing is written on the board; a diff is printed
  bool quiet = false;          // no progress line, and no word of an area without news
  bool namesFailuresOnly = false;  // the per-file lines name only what went wrong
  bool summariesOnly = false;  // a dry run prints no diff
  bool changedOnly = false;    // entries whose file's size and date are as listed are copied, not unpacked
  bool refreshSizes = false;   // entries kept without a description get fresh fixed columns
  int jobs = 0;                // unpackers at once; 0 for the number of processors
  long long maxRemoveCount = -1;  // most entries removed per area; -1: see maxRemovePercent
  int maxRemovePercent = -1;      // the same as a share; both -1: half of an area over 10 entries
  Charset charset = Charset::Utf8;  // how board text is printed
  // Bytes of the listing (the diff, the files' names) go out as the listing
  // holds them: cp437 to a pipe or a file. Other board text never does.
  bool listingBytes = false;
  // A long line of a description goes on in the next line rather than lose its end.
  DescriptionFormat descriptionFormat = Wrapped;
  std::string runOptions;  // the options that change what is written, for the history
};

// Every entry of an area counts in exactly one of these.
struct BatchCounts {
  unsigned changed = 0;         // a file there, its entry written with other bytes than before
  unsigned unchanged = 0;       // a file there, its entry written byte for byte as it was
  unsigned notRead = 0;         // unchanged, because its description could not be read
  unsigned missingKept = 0;
  unsigned missingRemoved = 0;
};

struct BatchState {
  BatchSettings settings;
  AreaRecord area;     // the area in work
  BatchCounts counts;  // of the area in work
  std::size_t removedInPass = 0;  // entries the pass in work leaves out
  unsigned entriesInPass = 0;     // entries of the listing the pass in work has reached
  ExtractionPool pool;
  // A dry run's diff of the area in work, kept in a temporary file until
  // its summary is printed.
  StreamedDiff diff;
  bool progressShown = false;  // a progress line stands on standard error
  // Per file of the area in work, printed after its summary: what could not
  // be read and why, what was removed. Kept in a temporary file, so that
  // memory does not grow with the area.
  std::FILE* notes = nullptr;
  long notesSpooled = 0;               // bytes of whole lines the spool holds
  std::vector<std::string> notesHeld;  // lines the spool could not take
  bool notesFailed = false;            // the spool failed once: the rest stays in memory
  // The area in work has news for a quiet run: a change, or something that
  // went wrong and does not last by itself.
  bool areaNews = false;
  bool anythingPrinted = false;  // a line of the run's report went to standard output
  std::vector<std::string> missingPrograms;  // unpackers found missing, each said once
  bool fewerWorkersSaid = false;  // fewer unpacker workers started than asked for: said once
  bool shortageSaid = false;      // an unpacker could not start for a shortage: said once
  bool directoryProblemSaid = false;  // no private directory could be made: said once
  bool runFailed = false;  // something of this run failed beyond one area
  BatchCounts totals;         // of every area processed so far
  unsigned totalAdded = 0, areasDone = 0;
  std::chrono::steady_clock::time_point runStart;
  std::chrono::steady_clock::time_point areaStart, lastProgress;
};
extern BatchState batchState;
void resetBatchState();

// Runs the pass over each area (1-based numbers of the area database, which
// must be open); prints a summary line per area. Returns the exit status:
// 0 when every area was processed, 1 otherwise.
int runBatchAreas(const std::vector<int>& areaNumbers);
// The most entries --remove-missing may drop from an area of `entries`.
std::size_t removalCap(const BatchSettings& settings, std::size_t entries);
