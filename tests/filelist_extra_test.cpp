#include <gtest/gtest.h>

#include "tests/filelist_board.h"

// The board's upload and download segments carried from the old entry into
// the DescriptionBuffer behind the description.

namespace {
const std::string Entry = "GAME.ZIP      1,000  01-02-94  A game";
const std::string Next = "NEXT.ZIP      2,000  01-02-94  Next\r\n";
const std::string Rec = "\xFE Downloads: 7 \xFE Last: 01-02-95";  // a download record

// Runs the step on `backup` (entry line first) with the description lines
// given; returns the buffer's lines from `from` on up to the last with text.
std::vector<std::string> collected(const std::string& backup, int descriptionLines, int from,
                                   std::string* nextLine = nullptr) {
  openListingFiles(backup);
  EXPECT_TRUE(readListLine(stepPass()));
  clearDescription();
  for (int i = 0; i < descriptionLines; ++i) std::snprintf(description.DescriptionBuffer[i], 45, "d%d", i);
  placeExtraInfo(collectExtraInfo(stepPass()), description.DescriptionBuffer);
  std::vector<std::string> lines;
  int last = DescriptionLines - 1;
  while (last >= from && description.DescriptionBuffer[last][0] == 0) --last;
  for (int i = from; i <= last; ++i) lines.emplace_back(description.DescriptionBuffer[i]);
  if (nextLine) *nextLine = readListLine(stepPass()) ? lineInHand() : "<end>";
  closeListingFiles(stepPass());
  return lines;
}

using Lines = std::vector<std::string>;
}  // namespace

TEST(ExtraInfo, SegmentsTaken) {
  freshProgram();
  struct Case {
    const char* what;
    std::string backup;
    Lines lines;
  } cases[] = {
      {"nothing behind the description", Entry + "\r\n" + Next, {}},
      {"upload and count on one continuation line",
       Entry + "\r\n\x02Uploaded By: BOB\x02 12 times downloaded\r\n" + Next,
       {"Uploaded By: BOB", " 12 times downloaded"}},
      {"markers on the entry line itself", Entry + "\x02Uploaded By: ANN\r\n" + Next, {"Uploaded By: ANN"}},
      // The count is the segment that holds the marker, not the last one: the
      // record follows it on the line and is taken once.
      {"count not in the last segment", Entry + "\r\n\x02 7 times downloaded\x02" + Rec + "\r\n" + Next,
       {" 7 times downloaded", Rec}},
      {"count in the last segment", Entry + "\r\n\x02" + Rec + "\x02 7 times downloaded\r\n" + Next,
       {" 7 times downloaded", Rec}},
      {"a record without Last is not one", Entry + "\r\n\x02\xFE Downloads: 7\r\n" + Next, {}},
      {"count inside the description itself", Entry + " 3 times downloaded\r\n" + Next, {}},
      // The description's own words come before the first 0x02: the count is
      // looked for behind it only.
      {"count words in the description and a count segment behind",
       "EXTRA.ZIP     1  01-01-90  old desc 5 times downloaded\x02Uploaded By: ANN\x02 7 times downloaded"
       "\x02second seg\r\n" + Next,
       {"Uploaded By: ANN", " 7 times downloaded"}},
      {"a segment of 60 characters", Entry + "\r\n\x02Uploaded By: " + std::string(47, 'X') + "\r\n" + Next,
       {"Uploaded By: " + std::string(30, 'X')}},
      {"several continuation lines",
       Entry + "\r\n\x02Uploaded By: A\r\n\x02 1 times downloaded\r\n\x02" + Rec + "\r\n" + Next,
       {"Uploaded By: A", " 1 times downloaded", Rec}},
      {"LF line ends and a first marker counts",
       Entry + "\n\x02Uploaded By: A\x02Uploaded By: B\n" + Next, {"Uploaded By: A"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string next;
    EXPECT_EQ(collected(c.backup, 1, 1, &next), c.lines);
    EXPECT_EQ(next, "NEXT.ZIP      2,000  01-02-94  Next\n") << "the backup stands at the next entry";
  }
}

TEST(ExtraInfo, WhereTheLinesGo) {
  freshProgram();
  const std::string backup = Entry + "\r\n\x02Uploaded By: BOB\x02 12 times downloaded\r\n";

  // Behind the last line that holds text, also with an empty line above it.
  openListingFiles(backup);
  ASSERT_TRUE(readListLine(stepPass()));
  setDescription({{0, "zero"}, {1, "one"}, {3, "three"}, {4, "four"}});
  placeExtraInfo(collectExtraInfo(stepPass()), description.DescriptionBuffer);
  EXPECT_STREQ(description.DescriptionBuffer[2], "");
  EXPECT_STREQ(description.DescriptionBuffer[5], "Uploaded By: BOB");
  EXPECT_STREQ(description.DescriptionBuffer[6], " 12 times downloaded");
  // The backup ends right after the entry: the pass is at the end.
  EXPECT_FALSE(readListLine(stepPass()));
  closeListingFiles(stepPass());

  // A description of 100 lines: lines 100..102, and nothing ever past 102.
  description.editorPage = 11;
  description.firstShownLine = 55;
  description.descriptionFormat = Joined;
  std::string many = Entry + "\r\n";
  for (int i = 0; i < 5; ++i) many += "\x02Uploaded By: U" + std::to_string(i) + "\r\n";
  EXPECT_EQ(collected(many, 100, 100), (Lines{"Uploaded By: U0", "Uploaded By: U1", "Uploaded By: U2"}));
  EXPECT_EQ(description.editorPage, 11);
  EXPECT_EQ(description.firstShownLine, 55);
  EXPECT_EQ(description.descriptionFormat, Joined);
  EXPECT_EQ(collected(many, 103, 100), (Lines{"d100", "d101", "d102"}));
}
