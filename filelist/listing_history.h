// Generations of each listing, kept by the tool outside the board's
// directories. One folder per listing, keyed by its directory's device and
// inode and its own name, so that every path to the listing finds the same
// folder and two listings never share one; the listing's path is written
// inside for people. Each generation is a listing a run replaced, numbered
// by a sequence kept in the folder (monotonic whatever the clock does):
// "gen-17" holds the bytes, "gen-17.info" what is known of it, as
// "key value" lines (readers ignore keys they do not know).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The run that replaced a generation, as its info records it: the mode
// ("batch", "full screen", "restore", a single-file command), the options
// that changed what it wrote, and what it did to the entries.
struct ReplacedBy {
  std::string mode;  // empty: not recorded (an older version, or a run killed before it was)
  std::string options;
  long long changed = 0, removed = 0, added = 0, skippedLines = 0, carriedOver = 0;
};

struct HistoryItem {
  long long sequence = 0;
  long long utc = 0;   // when it was replaced, seconds since the epoch
  std::string host;    // its path
  long long bytes = 0;
  ReplacedBy replacedBy;
};

// The folder of the listing whose replaced file is `targetHost`; empty when
// its directory cannot be looked at.
std::string historyFolderFor(const std::string& historyRoot, const std::string& targetHost);
// The listing's path as the folder names it (empty when it does not).
std::string historyListingPath(const std::string& folder);
// Every listing folder under the root.
std::vector<std::string> historyFolders(const std::string& historyRoot);

// Keeps an open listing as the folder's next generation (a link of
// `linkFrom` where that names the same file, else a synced copy of bytes
// 0..length), with `listingPath` written in the folder. The generation's
// path in `kept`; false with the reason (the system's, as it is) otherwise.
bool keepInHistory(int fd, long long length, const std::string& folder, const std::string& listingPath,
                   const std::string& linkFrom, std::string& error, std::string& kept);
// Records in the generation's info the run that replaced it; the info is
// replaced whole, so a kill leaves it with the note or without.
bool noteReplacedBy(const std::string& kept, const ReplacedBy& run);
// Drops a generation kept by keepInHistory.
void dropGeneration(const std::string& kept);
// Drops the oldest generations beyond `keep`; only those this tool wrote
// count, and nothing else in the folder is touched.
void pruneHistory(const std::string& folder, int keep);
// Temporaries of runs that no longer live.
void removeDeadTemporaries(const std::string& folder);

// The hashes of the last backups this tool made of the listing, beside its
// generations: a backup that matches none of them is not one it made whole.
void recordBackupHash(const std::string& folder, uint64_t hash, long long size);
enum class BackupCheck { Matches, Differs, NotRecorded };
BackupCheck checkBackupHash(const std::string& folder, uint64_t hash, long long size);

// Oldest first, by sequence number.
std::vector<HistoryItem> historyOf(const std::string& folder);
// "2027-01-02 04:30:05 UTC (05:30:05 local)"; the local date too when it
// is another day.
std::string historyTimeText(long long utc);
// The generations `when` names: a sequence number, or a UTC time
// ("2027-01-02 04:30", seconds, a "T" and a "Z" optional) that every
// generation of that minute or second matches.
std::vector<HistoryItem> generationsAt(const std::vector<HistoryItem>& items, const std::string& when);
