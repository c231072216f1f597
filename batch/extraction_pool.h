// Unpackers for the batch pass, several at once: the listing is read ahead
// as a stream, each archive an entry names becomes a job that a worker
// unpacks in a private directory, and the pass takes the results in listing
// order. At most a window of archives is held at a time, however long the
// listing.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "description/extract.h"
#include "filelist/file_facts.h"
#include "filelist/listing_pieces.h"
#include "filelist/pass_operator.h"

struct PrefetchJob {
  std::size_t ordinal = 0;  // the entry's number in the listing, from 0
  std::string name;         // upper-cased listed name of the entry
  DescriptionSource source;
  FetchedDescription result;
  bool started = false;  // a worker took it
  bool done = false;     // its result is there
  bool sentBack = false;  // done without a result: the last worker stepped back, the pass fetches it
};

// A read position of its own through the bytes the pass works through, cut
// into the pieces the pass reads its lines as.
struct ListingStream {
  ListingPieces pieces;
  std::size_t entries = 0;  // entry lines read so far: the ordinal of the next one
};

struct ExtractionPool {
  // The archives read ahead and not yet passed, in listing order; never more
  // than `window`. Only the pass's thread adds and removes jobs.
  std::deque<std::unique_ptr<PrefetchJob>> jobs;
  std::size_t nextToStart = 0;  // first job of `jobs` no worker has taken
  std::size_t window = 0;       // archives the read-ahead may hold
  std::atomic<std::size_t> reached{0};  // entries the pass has come to: jobs before it need no run
  std::size_t awaited = SIZE_MAX;       // the entry whose job the pass waits for
  bool skipUnchanged = false;
  bool stopping = false;
  int listingFd = -1;          // the pass's listing, opened again for the read-ahead
  long long listingEnd = 0;    // the bytes of it the pass works through
  ListingStream stream;
  FileLook look;  // the stream's entry's file, looked up apart from the pass's
  std::string downloadPath;  // of the area the pass is over
  long long entryCount = -1;   // entry lines of the listing, counted once when first asked for
  std::mutex lock;
  std::condition_variable workToDo;  // a worker waits for a job
  std::condition_variable jobDone;   // the pass waits for the job of `awaited`
  std::vector<std::thread> workers;
  std::vector<std::string> directories;  // one per worker, under the working directory
  std::string ownDirectory;              // for an entry the read-ahead did not foresee; empty when it cannot be made
  std::string directoryError;            // why not
  std::size_t workersWanted = 0;         // workers the run asked for
  std::string startError;                // why fewer started, empty when all did
  // An unpacker that cannot start for want of memory, processes or
  // descriptors sends its worker away and its job back for the next worker
  // that is free; after the last one the pass's own thread unpacks, one
  // unpacker at a time, as with one job.
  std::atomic<std::size_t> working{0};   // workers still taking jobs
  std::deque<PrefetchJob*> retry;        // jobs sent back, taken before any other
  int shortage = 0;                      // the errno of the first such start, 0 for none
  bool shortageTold = false;             // takeShortageNews gave it
  std::atomic<bool> starved{false};      // the last worker tried again and was still refused: no more waits
};

// Private directories ".rezevori-<pid>-<k>" of runs that no longer live,
// left in the working directory by a run that was killed.
void removeDeadRunDirectories();

// Where the description of a listed name of the area in hand comes from,
// with the archive's path made absolute: the unpacker runs in a directory of
// its own.
DescriptionSource batchSource(const char* name, const std::string& dosPath);
// Starts `jobs` workers on the listing the pass has open (none for one job:
// the pass then fetches each description itself). With skipUnchanged,
// entries that hold their file's size and date get no job.
void startExtractionPool(ExtractionPool& pool, const PassStart& start, int jobs, bool skipUnchanged = false);
// The description of entry `ordinal` (0-based), unpacked by a worker from
// the same source; false when the read-ahead had no such job.
bool takePrefetched(ExtractionPool& pool, std::size_t ordinal, const char* name, const DescriptionSource& source,
                    FetchedDescription& result);
// The pass has come to entry `ordinal`: the read-ahead moves on.
void entryReached(ExtractionPool& pool, std::size_t ordinal);
// The entry lines of the pass's listing.
std::size_t listingEntries(ExtractionPool& pool);
// The cause, once per pass, when an unpacker could not start for a shortage
// and the run went on with fewer workers: "Resource temporarily
// unavailable"; "" otherwise. `workers` gets the number still working.
std::string takeShortageNews(ExtractionPool& pool, std::size_t& workers);
// Fetches in the pool's own directory, on this thread; a start refused for
// a shortage is tried again a few times (StartRefused when it never came).
FetchedDescription fetchHere(ExtractionPool& pool, const DescriptionSource& source);
// Stops the workers (a running unpacker ends at a stop signal) and removes
// their directories.
void stopExtractionPool(ExtractionPool& pool);
