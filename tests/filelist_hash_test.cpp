#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>

#include "filelist/listing_hash.h"
#include "tests/test_support.h"

// The two hashes of a listing's bytes: the guard's must tell any changed
// word or byte of a listing from the bytes a pass read, and the recorded
// one must keep the values older runs wrote beside their backups.

namespace {
// Bytes of no pattern a hash could fold away, over a chunk boundary and
// ending in half a word.
std::string sampleBytes(std::size_t length) {
  std::string bytes;
  for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>((i * 131 + i / 7) & 0xFF);
  return bytes;
}

struct HashedFile {
  ScratchDir dir;
  int fd = -1;
  explicit HashedFile(const std::string& bytes) {
    writeFile(dir.path + "/listing", bytes);
    fd = open((dir.path + "/listing").c_str(), O_RDONLY);
  }
  ~HashedFile() {
    if (fd >= 0) close(fd);
  }
};

uint64_t guardHash(const std::string& bytes) {
  HashedFile file(bytes);
  uint64_t hash = 0;
  EXPECT_TRUE(hashFileBytes(file.fd, static_cast<long long>(bytes.size()), hash));
  return hash;
}
}  // namespace

TEST(ListingHash, RecordedValuesStayAsOlderRunsWroteThem) {
  const struct {
    std::string bytes;
    uint64_t hash;
  } cases[] = {{"", 0xcbf29ce484222325ull},
               {"GAME.ZIP  1 2 3 old\r\n", 0x83fef17da05a3827ull},
               {sampleBytes(70001), 0xb9d475bed08f612full}};
  for (const auto& c : cases) {
    HashedFile file(c.bytes);
    uint64_t hash = 0;
    ASSERT_TRUE(hashRecordedBytes(file.fd, static_cast<long long>(c.bytes.size()), hash));
    EXPECT_EQ(hash, c.hash) << c.bytes.size() << " bytes";
  }
}

TEST(ListingHash, GuardSeesEveryChangedByteWordAndOrder) {
  const std::string listing = sampleBytes(70001);
  const uint64_t original = guardHash(listing);
  EXPECT_EQ(guardHash(listing), original);
  // One byte bumped in each of the four lanes of a block, at both sides of
  // the chunk boundary, in the last whole word and in the half word after it.
  for (std::size_t at : {0, 8, 16, 31, 1000, 65535, 65536, 69991, 69999, 70000}) {
    std::string changed = listing;
    changed[at] = static_cast<char>(changed[at] + 1);
    EXPECT_NE(guardHash(changed), original) << "byte " << at;
  }
  std::string traded = listing;
  std::swap_ranges(traded.begin(), traded.begin() + 8, traded.begin() + 8);
  EXPECT_NE(guardHash(traded), original) << "two words traded between lanes";
  std::string lines = "A.ZIP  1 2 3 first\r\nB.ZIP  1 2 3 other\r\n", swapped = "B.ZIP  1 2 3 other\r\nA.ZIP  1 2 3 first\r\n";
  EXPECT_NE(guardHash(lines), guardHash(swapped)) << "two lines traded places";
  EXPECT_NE(guardHash(listing.substr(0, 70000)), original) << "a byte cut off the end";
}

TEST(ListingHash, GuardHashOfARangeIsThatOfItsBytesAlone) {
  const std::string head = sampleBytes(1237), carried = sampleBytes(70001).substr(5);
  HashedFile file(head + carried);
  uint64_t range = 0;
  long long end = static_cast<long long>(head.size() + carried.size());
  ASSERT_TRUE(hashFileRange(file.fd, static_cast<long long>(head.size()), end, range));
  EXPECT_EQ(range, guardHash(carried));
  uint64_t past = 0;
  EXPECT_FALSE(hashFileRange(file.fd, 0, end + 1, past)) << "bytes that are not there cannot be hashed";
}

TEST(ListingHash, TheGuardsValueHoweverTheBytesAreHandedIn) {
  // A late edit is checked by the hash of a listing put together from two
  // files: any cut must give the value of the file read whole.
  const std::string bytes = sampleBytes(200003);
  HashedFile file(bytes);
  for (std::size_t length : {std::size_t{0}, std::size_t{7}, std::size_t{33}, std::size_t{65537}, bytes.size()}) {
    uint64_t whole = 0;
    ASSERT_TRUE(hashFileRange(file.fd, 0, static_cast<long long>(length), whole));
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{31}, std::size_t{32}, std::size_t{45}, length / 2}) {
      if (cut > length) continue;
      ByteHash pieces;
      pieces.add(bytes.data(), cut);
      std::size_t from = cut + (length - cut) / 3;
      ASSERT_TRUE(addFileRange(file.fd, static_cast<long long>(cut), static_cast<long long>(from), pieces));
      pieces.add(bytes.data() + from, length - from);
      EXPECT_EQ(pieces.value(), whole) << length << " bytes, cut at " << cut;
    }
  }
}
