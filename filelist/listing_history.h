// Generations of each area's listing, kept by the tool outside the board's
// directories: one folder per area, one file per replaced listing, named for
// the local time it was replaced ("2026-12-24T21:40:05", ".2" and on for a
// second one in the same second).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct HistoryItem {
  std::string time;  // the file's name, as --history prints it
  std::string host;  // its path
  long long bytes = 0;
};

std::string historyFolder(const std::string& historyDirectory, const char* areaNumber);
// Keeps an open listing in the area's folder (a link of `linkFrom` where
// that names the same file, else a synced copy of bytes 0..length) and
// drops the oldest beyond `keep`. False with the reason otherwise.
bool keepInHistory(int fd, long long length, const std::string& folder, int keep, const std::string& linkFrom,
                   std::string& error, std::string& kept);
// The hashes of the last backups this tool made of the listing, beside its
// generations: a backup that matches none of them is not one it made whole.
void recordBackupHash(const std::string& folder, uint64_t hash, long long size);
enum class BackupCheck { Matches, Differs, NotRecorded };
BackupCheck checkBackupHash(const std::string& folder, uint64_t hash, long long size);
// Oldest first.
std::vector<HistoryItem> historyOf(const std::string& folder);
