#include <gtest/gtest.h>

#include "tests/filelist_board.h"

// Real boards' listings through the pass, with every file missing and kept
// with F2: no line may be lost or changed beyond its line end.

TEST(RealListings, EveryLineKept) {
  if (std::string missing = missingRealData(); !missing.empty()) GTEST_SKIP() << missing;
  const std::string root = realDataDir();
  std::vector<std::string> listings;
  for (const char* sub : {"listings", "fileareas"})
    if (std::filesystem::exists(root + "/" + sub))
      for (auto& e : std::filesystem::recursive_directory_iterator(root + "/" + sub)) {
        std::string name = e.path().filename().string();
        bool listingLike = name.find("FILES") != std::string::npos || name.find("INDEX") != std::string::npos ||
                           name.find("WILDCAT") != std::string::npos || name.find("DESCRIPT") != std::string::npos;
        if (e.is_regular_file() && listingLike) listings.push_back(e.path().string());
      }
  if (listings.empty()) GTEST_SKIP() << "no listing in " << root << "/listings or " << root << "/fileareas";
  for (const auto& path : listings) {
    SCOPED_TRACE(path);
    Board board;
    const std::string old = readFile(path);
    writeFile(board.listing(), old);
    scriptKey(0x316E);  // no automatic removal: every entry gets its prompt
    for (char c : old)
      if (c == '\n') scriptKeys({Key::F2, Key::F2, Key::F2});
    scriptKey(Key::F2);
    EXPECT_EQ(runPass(), -1);
    EXPECT_EQ(readFile(board.listing()), carriedOver(old));
    EXPECT_EQ(readFile(board.backup()), old);
  }
  RecordProperty("listings", static_cast<int>(listings.size()));
}
