// Unpackers for the batch pass, several at once: the listing is read ahead,
// every archive that an entry names is unpacked in a private directory of a
// worker, and the results are taken in listing order.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "description/extract.h"

struct PrefetchJob {
  std::string name;                    // upper-cased listed name of the entry
  std::vector<std::string> arguments;  // the unpacker's; empty when none runs
  FetchedDescription result;
  bool done = false;
};

struct ExtractionPool {
  std::vector<PrefetchJob> jobs;  // one per entry line, in listing order
  std::size_t nextToStart = 0;    // first job no worker has taken
  std::size_t consumed = 0;       // jobs the pass has taken the result of
  std::size_t window = 0;         // how far the workers may run ahead
  bool stopping = false;
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::thread> workers;
  std::vector<std::string> directories;  // one per worker, under the working directory
  std::string ownDirectory;              // for an entry the read-ahead did not foresee; empty when it cannot be made
  std::string directoryError;            // why not
};

// Private directories ".rezevori-<pid>-<k>" of runs that no longer live,
// left in the working directory by a run that was killed.
void removeDeadRunDirectories();

// The unpacker's arguments for a listed name of the area in hand, with the
// archive's path made absolute: the unpacker runs in a directory of its own.
std::vector<std::string> batchUnpackerArguments(const char* name);
// Reads the listing the pass has open and starts `jobs` workers on it (none
// for one job: the pass then fetches each description itself). With
// skipUnchanged, entries that hold their file's size and date get no job.
void startExtractionPool(ExtractionPool& pool, int jobs, bool skipUnchanged = false);
// The description of entry `ordinal` (0-based), unpacked by a worker; false
// when the read-ahead had no job for this name.
bool takePrefetched(ExtractionPool& pool, std::size_t ordinal, const char* name, FetchedDescription& result);
// The pass has come to entry `ordinal`: the workers may run further ahead.
void entryReached(ExtractionPool& pool, std::size_t ordinal);
// Fetches in the pool's own directory, on this thread.
FetchedDescription fetchHere(ExtractionPool& pool, const std::vector<std::string>& arguments);
// Stops the workers (a running unpacker ends at a stop signal) and removes
// their directories.
void stopExtractionPool(ExtractionPool& pool);
