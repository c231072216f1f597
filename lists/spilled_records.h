// Fixed-size records sorted in bounded memory: past a bound, each sorted
// batch in hand goes to an unnamed temporary file, and the batches are
// merged as the records are read back. A board of millions of entries so
// costs the exports no more memory than one of thousands.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

namespace spill {
constexpr std::size_t HandBytes = 1 << 20;   // records held before a batch is written out
constexpr std::size_t MergeBytes = 1 << 20;  // read buffers of all batches together

// A descriptor of a new temporary file that no name leads to; -1 when none
// can be made (the records then stay in memory).
inline int temporaryFile() {
  const char* dir = std::getenv("TMPDIR");
  std::string name = std::string(dir && *dir ? dir : "/tmp") + "/rezevori-records-XXXXXX";
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

// Writes all of `n` bytes at `at`; false on an error or a full disk.
inline bool writeAll(int fd, const char* bytes, std::size_t n, off_t at) {
  while (n > 0) {
    ssize_t put = pwrite(fd, bytes, n, at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put, n -= static_cast<std::size_t>(put), at += put;
  }
  return true;
}

// Reads up to `n` bytes at `at`; the number read, -1 on an error.
inline ssize_t readSome(int fd, char* bytes, std::size_t n, off_t at) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = pread(fd, bytes + got, n - got, at + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(got);
}
}  // namespace spill

// One sorted batch in the temporary file, and the part of it read ahead.
template <class Record>
struct SpilledRun {
  off_t next = 0, end = 0;     // byte offsets of what is not yet read
  std::vector<Record> buffer;  // read ahead
  std::size_t at = 0;          // the head record in `buffer`
};

template <class Record, class Less>
struct SpilledRecords {
  static_assert(std::is_trivially_copyable_v<Record>);
  Less less;
  std::size_t bound = std::max<std::size_t>(2, spill::HandBytes / sizeof(Record));
  std::vector<Record> hand;  // collecting: not yet written out; reading: all records when none were
  std::size_t handAt = 0;    // reading from `hand`: the next record
  int file = -1;             // the temporary file, once a batch went there
  off_t fileEnd = 0;
  bool canSpill = true;      // false once no temporary file could be made or written
  bool reading = false;
  bool failed = false;       // a batch could not be read back
  std::vector<SpilledRun<Record>> runs;
  std::vector<std::size_t> heap;  // runs that still have records, the smallest head first

  SpilledRecords() = default;
  SpilledRecords(const SpilledRecords&) = delete;
  SpilledRecords& operator=(const SpilledRecords&) = delete;
  ~SpilledRecords() {
    if (file >= 0) close(file);
  }
};

// Empty and collecting again, the temporary file given back.
template <class Record, class Less>
void resetRecords(SpilledRecords<Record, Less>& s) {
  if (s.file >= 0) close(s.file);
  s.file = -1;
  s.fileEnd = 0;
  std::vector<Record>().swap(s.hand);
  s.handAt = 0;
  s.canSpill = true;
  s.reading = false;
  s.failed = false;
  s.runs.clear();
  s.heap.clear();
}

// The records in hand, sorted, as one more batch in the file; false when
// the file cannot take them (they stay in hand).
template <class Record, class Less>
bool spillHand(SpilledRecords<Record, Less>& s) {
  if (s.file < 0 && (s.file = spill::temporaryFile()) < 0) return false;
  std::sort(s.hand.begin(), s.hand.end(), s.less);
  std::size_t bytes = s.hand.size() * sizeof(Record);
  if (!spill::writeAll(s.file, reinterpret_cast<const char*>(s.hand.data()), bytes, s.fileEnd)) return false;
  SpilledRun<Record> run;
  run.next = s.fileEnd;
  run.end = s.fileEnd + static_cast<off_t>(bytes);
  s.runs.push_back(std::move(run));
  s.fileEnd += static_cast<off_t>(bytes);
  s.hand.clear();
  return true;
}

template <class Record, class Less>
void addRecord(SpilledRecords<Record, Less>& s, const Record& r) {
  s.hand.push_back(r);
  if (s.hand.size() >= s.bound && s.canSpill && !spillHand(s)) s.canSpill = false;
}

// Refills a run's buffer; false when it is used up or cannot be read.
template <class Record, class Less>
bool refillRun(SpilledRecords<Record, Less>& s, SpilledRun<Record>& run) {
  std::size_t each = std::max<std::size_t>(1, spill::MergeBytes / sizeof(Record) / s.runs.size());
  std::size_t left = static_cast<std::size_t>(run.end - run.next) / sizeof(Record);
  run.buffer.resize(std::min(each, left));
  run.at = 0;
  if (run.buffer.empty()) return false;
  std::size_t bytes = run.buffer.size() * sizeof(Record);
  if (spill::readSome(s.file, reinterpret_cast<char*>(run.buffer.data()), bytes, run.next) !=
      static_cast<ssize_t>(bytes)) {
    s.failed = true;
    run.buffer.clear();
    return false;
  }
  run.next += static_cast<off_t>(bytes);
  return true;
}

// Done collecting: the records can be read back in order.
template <class Record, class Less>
void finishRecords(SpilledRecords<Record, Less>& s) {
  s.reading = true;
  if (!s.runs.empty() && !s.hand.empty() && !spillHand(s)) s.failed = true;
  if (s.runs.empty() || s.failed) {
    std::sort(s.hand.begin(), s.hand.end(), s.less);
    return;
  }
  std::vector<Record>().swap(s.hand);
  auto later = [&s](std::size_t a, std::size_t b) {
    return s.less(s.runs[b].buffer[s.runs[b].at], s.runs[a].buffer[s.runs[a].at]);
  };
  for (std::size_t i = 0; i < s.runs.size(); ++i)
    if (refillRun(s, s.runs[i])) s.heap.push_back(i);
  std::make_heap(s.heap.begin(), s.heap.end(), later);
}

// The next record in order; false at the end (or when a batch could not be
// read back: `failed`).
template <class Record, class Less>
bool nextRecord(SpilledRecords<Record, Less>& s, Record& r) {
  if (s.runs.empty()) {
    if (s.handAt >= s.hand.size()) return false;
    r = s.hand[s.handAt++];
    return true;
  }
  auto later = [&s](std::size_t a, std::size_t b) {
    return s.less(s.runs[b].buffer[s.runs[b].at], s.runs[a].buffer[s.runs[a].at]);
  };
  if (s.heap.empty() || s.failed) return false;
  std::pop_heap(s.heap.begin(), s.heap.end(), later);
  SpilledRun<Record>& run = s.runs[s.heap.back()];
  r = run.buffer[run.at++];
  if (run.at < run.buffer.size() || refillRun(s, run))
    std::push_heap(s.heap.begin(), s.heap.end(), later);
  else
    s.heap.pop_back();
  return true;
}
