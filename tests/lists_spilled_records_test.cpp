// Records sorted aside in bounded memory: whatever the count and the bound,
// every record comes back once, in order; the temporary file has no name;
// where no temporary file can be made the records stay in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <tuple>
#include <vector>

#include "lists/spilled_records.h"
#include "tests/test_support.h"

namespace {
struct Rec {
  uint64_t key;
  uint32_t tag;  // keeps records of one key apart
  uint32_t pad;
};
struct ByKey {
  bool operator()(const Rec& a, const Rec& b) const { return std::tie(a.key, a.tag) < std::tie(b.key, b.tag); }
};

// Records with many equal keys, in a shuffled order.
std::vector<Rec> shuffled(std::size_t count, unsigned seed) {
  std::vector<Rec> v;
  for (std::size_t i = 0; i < count; ++i) v.push_back(Rec{i % 97 * 1000003 % 1013, static_cast<uint32_t>(i), 0});
  std::shuffle(v.begin(), v.end(), std::mt19937(seed));
  return v;
}

std::vector<Rec> throughSpill(SpilledRecords<Rec, ByKey>& s, const std::vector<Rec>& in) {
  for (const Rec& r : in) addRecord(s, r);
  finishRecords(s);
  std::vector<Rec> out;
  for (Rec r{}; nextRecord(s, r);) out.push_back(r);
  return out;
}

bool sameRecords(const std::vector<Rec>& a, const std::vector<Rec>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const Rec& x, const Rec& y) {
           return x.key == y.key && x.tag == y.tag;
         });
}

// TMPDIR for one test.
struct TemporaryDirectory {
  std::string saved;
  bool had = false;
  explicit TemporaryDirectory(const std::string& dir) {
    if (const char* old = std::getenv("TMPDIR")) had = true, saved = old;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TemporaryDirectory() {
    if (had) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
  }
};
}  // namespace

TEST(ListsSpilledRecords, EveryRecordComesBackOnceInOrder) {
  ScratchDir dir;
  TemporaryDirectory tmp(dir.path);
  const struct {
    std::size_t count, bound;
  } cases[] = {
      {0, 4}, {1, 4}, {3, 4}, {4, 4}, {5, 4}, {1000, 7}, {4096, 4096}, {50000, 1 << 16}, {70000, 1 << 16},
      // so many batches that each is read back one record at a time
      {140000, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " records, " << c.bound << " in hand");
    std::vector<Rec> in = shuffled(c.count, static_cast<unsigned>(c.count));
    SpilledRecords<Rec, ByKey> s;
    s.bound = c.bound;
    std::vector<Rec> out = throughSpill(s, in);
    EXPECT_FALSE(s.failed);
    EXPECT_EQ(s.runs.empty(), c.count < c.bound) << "batches written out";
    std::sort(in.begin(), in.end(), ByKey());
    EXPECT_TRUE(sameRecords(out, in));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path)) << "the temporary file has no name";
    resetRecords(s);
    EXPECT_TRUE(sameRecords(throughSpill(s, {Rec{2, 0, 0}, Rec{1, 0, 0}}), {Rec{1, 0, 0}, Rec{2, 0, 0}}))
        << "collecting again after a reset";
  }
}

TEST(ListsSpilledRecords, WithoutATemporaryFileTheRecordsStayInMemory) {
  TemporaryDirectory tmp("/nonexistent/rezevori-test");
  std::vector<Rec> in = shuffled(1000, 1);
  SpilledRecords<Rec, ByKey> s;
  s.bound = 10;
  std::vector<Rec> out = throughSpill(s, in);
  EXPECT_FALSE(s.failed);
  EXPECT_TRUE(s.runs.empty());
  std::sort(in.begin(), in.end(), ByKey());
  EXPECT_TRUE(sameRecords(out, in));
}
