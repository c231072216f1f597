// The 64-bit hashes of a listing's bytes: the guard's, which proves within
// one run that the board left the bytes a pass read where they were, and the
// recorded one, kept in the history beside each backup for --restore.
#pragma once
#include <cstddef>
#include <cstdint>

// The guard's hash of bytes 0..end of an open file; false when they cannot
// be read. Four words a step in lanes of their own: never written anywhere,
// so it may change between versions.
bool hashFileBytes(int fd, long long end, uint64_t& hash);
// The same over bytes start..end (a hash of those bytes alone, wherever
// they lie).
bool hashFileRange(int fd, long long start, long long end, uint64_t& hash);
// The guard's hash taken over bytes handed in pieces: the same value
// however they are cut, so a file's bytes with one stretch put back from
// another file can be checked against the hash of what a pass read.
struct ByteHash {
  uint64_t lane[4];
  char held[32];
  std::size_t heldLength = 0;
  ByteHash();
  void add(const char* bytes, std::size_t length);
  uint64_t value() const;
};
// Bytes start..end of an open file added to `hash`; false when they cannot be read.
bool addFileRange(int fd, long long start, long long end, ByteHash& hash);
// The hash recorded for a backup (eight bytes a step): the same value in
// every version, or the backups older runs recorded would no longer match.
bool hashRecordedBytes(int fd, long long end, uint64_t& hash);
