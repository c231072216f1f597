#include "filelist/listing_hash.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/file_io.h"

namespace {
constexpr uint64_t HashBasis = 14695981039346656037ull;
constexpr uint64_t HashPrime = 1099511628211ull;
// A whole number of the guard's steps, so that only the last chunk has a tail.
constexpr std::size_t HashChunk = 1 << 16;

// For any word a bijection of the state, and for any state a different word
// gives a different state: a changed word always shows.
inline uint64_t mixWord(uint64_t h, uint64_t word) {
  h = (h ^ word) * HashPrime;
  return h ^ (h >> 29);
}

inline uint64_t wordAt(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word;
}

// The words from `i` on, then the bytes past the last whole word.
inline uint64_t mixRest(uint64_t h, const char* bytes, std::size_t i, std::size_t length) {
  for (; i + 8 <= length; i += 8) h = mixWord(h, wordAt(bytes + i));
  for (; i < length; ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * HashPrime;
  return h;
}

// Bytes start..end read a chunk at a time, each handed to `take`.
template <typename Take>
bool forEachChunk(int fd, long long start, long long end, Take take) {
  char chunk[HashChunk];
  for (long long at = start; at < end;) {
    std::size_t want = static_cast<std::size_t>(std::min<long long>(static_cast<long long>(HashChunk), end - at));
    if (!readFully(fd, chunk, want, at)) return false;
    take(chunk, want);
    at += static_cast<long long>(want);
  }
  return true;
}

// Four lanes that do not wait on each other's multiplications, folded into
// one by the same step at the end.
struct LaneHash {
  uint64_t lane[4] = {HashBasis, HashBasis ^ 0x9e3779b97f4a7c15ull, HashBasis ^ 0xbf58476d1ce4e5b9ull,
                      HashBasis ^ 0x94d049bb133111ebull};
  void take(const char* bytes, std::size_t length) {
    std::size_t i = 0;
    for (; i + 32 <= length; i += 32) {
      lane[0] = mixWord(lane[0], wordAt(bytes + i));
      lane[1] = mixWord(lane[1], wordAt(bytes + i + 8));
      lane[2] = mixWord(lane[2], wordAt(bytes + i + 16));
      lane[3] = mixWord(lane[3], wordAt(bytes + i + 24));
    }
    lane[0] = mixRest(lane[0], bytes, i, length);
  }
  uint64_t value() const { return mixWord(mixWord(mixWord(lane[0], lane[1]), lane[2]), lane[3]); }
};
}  // namespace

bool hashFileBytes(int fd, long long end, uint64_t& hash) { return hashFileRange(fd, 0, end, hash); }

bool hashFileRange(int fd, long long start, long long end, uint64_t& hash) {
  LaneHash h;
  if (!forEachChunk(fd, start, end, [&](const char* bytes, std::size_t length) { h.take(bytes, length); }))
    return false;
  hash = h.value();
  return true;
}

ByteHash::ByteHash() {
  LaneHash start;
  std::memcpy(lane, start.lane, sizeof lane);
}

void ByteHash::add(const char* bytes, std::size_t length) {
  // Blocks of 32 bytes, as the guard's chunks give them, whatever the cut.
  LaneHash h;
  std::memcpy(h.lane, lane, sizeof lane);
  std::size_t i = 0;
  if (heldLength > 0) {
    std::size_t take = std::min(length, sizeof held - heldLength);
    std::memcpy(held + heldLength, bytes, take);
    heldLength += take;
    i = take;
    if (heldLength == sizeof held) {
      h.take(held, sizeof held);
      heldLength = 0;
    }
  }
  std::size_t blocks = (length - i) / 32 * 32;
  if (blocks > 0) h.take(bytes + i, blocks);
  i += blocks;
  std::memcpy(held + heldLength, bytes + i, length - i);
  heldLength += length - i;
  std::memcpy(lane, h.lane, sizeof lane);
}

uint64_t ByteHash::value() const {
  LaneHash h;
  std::memcpy(h.lane, lane, sizeof lane);
  h.take(held, heldLength);
  return h.value();
}

bool addFileRange(int fd, long long start, long long end, ByteHash& hash) {
  return forEachChunk(fd, start, end, [&](const char* bytes, std::size_t length) { hash.add(bytes, length); });
}

bool hashRecordedBytes(int fd, long long end, uint64_t& hash) {
  uint64_t h = HashBasis;
  if (!forEachChunk(fd, 0, end, [&](const char* bytes, std::size_t length) { h = mixRest(h, bytes, 0, length); }))
    return false;
  hash = h;
  return true;
}
