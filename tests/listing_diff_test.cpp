/*
 * Compares the diffs with exact expected texts and, for generated listings, with what the patch
 * program makes of them. ListingMaker produces old and new bytes, unifiedListingDiff or a
 * StreamedDiff turns them into a diff, patched applies it to the old listing as shown, and the
 * result must equal the new listing as shown. For short listings a plain table of common lines
 * also gives the smallest possible number of changed lines. The random generators are seeded with
 * fixed numbers, so a failing seed can be run again. The patched helper uses fixed relative file
 * names, and each call overwrites the files of the one before.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <random>

#include "batch/listing_diff.h"
#include "platform/cp437.h"
#include "tests/test_support.h"

// The dry run's diff of two listings: the exact text of small cases, and for
// random listings, that patch turns the old listing as shown into the new one
// as shown, with as few changed lines as possible.

using namespace std::string_literals;

namespace {
// Keeps each line feed with its line; a last line without one is kept too, so "a\nb" gives "a\n"
// and "b". No element is ever empty, which lets callers use back() and [0] unchecked.
std::vector<std::string> linesWithEnds(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t lf = bytes.find('\n', start);
    std::size_t end = lf == std::string::npos ? bytes.size() : lf + 1;
    lines.push_back(bytes.substr(start, end - start));
    start = end;
  }
  return lines;
}

// A listing as a sysop's terminal shows it, written independently of the
// diff: the glyphs of every byte, CR LF or LF as one line feed.
std::string shown(const std::string& listing) {
  std::string text;
  for (std::string line : linesWithEnds(listing)) {
    bool lf = line.back() == '\n';
    if (lf) line.pop_back();
    // Only one CR goes, and only in front of a line feed: "b\r\r\n" still shows one note glyph,
    // and a CR at an unterminated end shows as a glyph too. The line feed must be off before the
    // conversion, which would turn it into a glyph.
    if (lf && !line.empty() && line.back() == '\r') line.pop_back();
    text += cp437ToUtf8(line) + (lf ? "\n" : "");
  }
  return text;
}

// Lines of the diff that remove or add a listing line.
int changedLineCount(const std::string& diff) {
  int count = 0;
  std::vector<std::string> lines = linesWithEnds(diff);
  // Starts at 2 to pass over the --- and +++ label lines, which would otherwise count as changes.
  for (std::size_t i = 2; i < lines.size(); ++i) count += lines[i][0] == '-' || lines[i][0] == '+';
  return count;
}

// Lines in a longest common subsequence, the slow sure way.
int commonLines(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // Cell i, j holds the answer for a from line i and b from line j. The extra row and column of
  // zeros stand for an exhausted side, and filling from the end has the three neighbours ready.
  // Time and memory grow with the product of the sizes, so this suits short listings only.
  std::vector<std::vector<int>> table(a.size() + 1, std::vector<int>(b.size() + 1, 0));
  for (std::size_t i = a.size(); i-- > 0;)
    for (std::size_t j = b.size(); j-- > 0;)
      table[i][j] = a[i] == b[j] ? table[i + 1][j + 1] + 1 : std::max(table[i + 1][j], table[i][j + 1]);
  return table[0][0];
}

// What patch makes of the shown old listing with the diff; "patch failed"
// when it refuses (no fuzz allowed: the context must match exactly).
std::string patched(const std::string& oldListing, const std::string& diff) {
  writeFile("old.txt", shown(oldListing));
  writeFile("listing.diff", diff);
  // Removes the result of the previous call, so that it cannot be read as this one's if patch
  // writes nothing.
  std::remove("new.txt");
  // The -f option keeps patch from asking questions, which would hang the test, and -o leaves
  // old.txt as it was.
  std::string status = shellOutput("patch -f -s --fuzz=0 -o new.txt old.txt listing.diff >patch.log 2>&1; echo $?");
  if (status != "0\n") return "patch failed: " + readFile("patch.log");
  return readFile("new.txt");
}

// Random listing lines: a few that repeat (blank continuations, separators)
// and fresh ones of any byte but LF, in DOS or Unix line ends.
struct ListingMaker {
  // Every draw advances this one generator, so an added or reordered call changes all listings
  // made after it until the next seed.
  std::mt19937 random;
  std::vector<std::string> common{"                              | more\r\n", "\r\n", " ----------\r\n",
                                  "GAME.ZIP     12345 01-02-95 A game\r\n", "\x02\x1A\xB3\r\n", "x\n"};
  // Gives 0 to n - 1; n must be at least 1, which is why callers with a possibly empty list pass
  // its size plus one.
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
  std::string line() {
    if (below(3) == 0) return common[below(static_cast<int>(common.size()))];
    std::string text;
    for (int n = below(12); n > 0; --n) {
      // Five bytes in six come from A to D, so that short fresh lines sometimes coincide. A drawn
      // line feed becomes a CR, since it would split the line in two.
      int b = below(6) == 0 ? below(256) : 'A' + below(4);
      text += static_cast<char>(b == '\n' ? '\r' : b);
    }
    return text + (below(4) == 0 ? "\n" : "\r\n");
  }
  std::vector<std::string> lines(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(line());
    return out;
  }
  // Runs of lines removed, added and replaced here and there.
  std::vector<std::string> edited(std::vector<std::string> lines) {
    for (int edits = below(6); edits > 0; --edits) {
      int at = below(static_cast<int>(lines.size()) + 1);
      // Clamped to the lines left: with 10 lines, at 9 and a draw of 3, the length is 1. When at
      // equals the size the length is 0, so erasing and replacing do nothing and inserting
      // appends.
      int length = std::min(below(4), static_cast<int>(lines.size()) - at);
      switch (below(3)) {
        case 0: lines.erase(lines.begin() + at, lines.begin() + at + length); break;
        case 1: {
          // The parameter hides the member function of the same name, hence this->.
          auto more = this->lines(below(4) + 1);
          lines.insert(lines.begin() + at, more.begin(), more.end());
          break;
        }
        default:
          for (int i = at; i < at + length; ++i) lines[i] = line();
      }
    }
    return lines;
  }
  std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l;
    // now and then the last line lacks its line feed
    if (!text.empty() && below(5) == 0) {
      // Each generated line ends in a line feed, so this removes just that; half of the time a CR
      // before it goes as well, which covers both "x\r" and "x" as last lines.
      text.pop_back();
      if (!text.empty() && text.back() == '\r' && below(2) == 0) text.pop_back();
    }
    return text;
  }
};

std::string numbered(int from, int to, const std::string& ending = "\n") {
  std::string text;
  for (int n = from; n <= to; ++n) text += "line " + std::to_string(n) + ending;
  return text;
}

long peakMemoryKb() {
  // The peak of the whole process, which never falls: a difference between two calls shows only
  // growth beyond the earlier peak.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}
}  // namespace

TEST(ListingDiff, SmallCases) {
  const std::string head = "--- old\n+++ new\n";
  const struct {
    const char* what;
    std::string oldBytes, newBytes, diff;
  } cases[] = {
      {"equal", "a\nb\n", "a\nb\n", ""},
      {"both empty", "", "", ""},
      {"into an empty listing", "", "a\nb\n", head + "@@ -0,0 +1,2 @@\n+a\n+b\n"},
      {"one line added to nothing", "", "a\n", head + "@@ -0,0 +1 @@\n+a\n"},
      {"everything removed", "a\n", "", head + "@@ -1 +0,0 @@\n-a\n"},
      {"one line changed", "a\nb\nc\n", "a\nB\nc\n", head + "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"},
      {"a line inserted", "a\nb\n", "a\nx\nb\n", head + "@@ -1,2 +1,3 @@\n a\n+x\n b\n"},
      {"removed and added lines in one change", "a\nb\nc\nd\n", "a\nx\ny\nz\nd\n",
       head + "@@ -1,4 +1,5 @@\n a\n-b\n-c\n+x\n+y\n+z\n d\n"},
      {"line feed added at the end", "a\nb", "a\nb\n",
       head + "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
      {"line feed taken away at the end", "a\n", "a", head + "@@ -1 +1 @@\n-a\n+a\n\\ No newline at end of file\n"},
      {"unterminated last line as context", "a\nb\nc", "A\nb\nc",
       head + "@@ -1,3 +1,3 @@\n-a\n+A\n b\n c\n\\ No newline at end of file\n"},
      {"unterminated lines on both sides", "a\nb", "a\nc",
       head + "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n\\ No newline at end of file\n"},
      {"DOS line ends are not shown", "A\r\nb\r\n", "A\r\nc\r\n", head + "@@ -1,2 +1,2 @@\n A\n-b\n+c\n"},
      {"a line that only lost its CR", "a\r\nb\n", "a\nb\n", head + "@@ -1,2 +1,2 @@\n-a\n+a\n b\n"},
      {"a CR that does not end the line is a glyph", "a\rb\r\r\n", "x\n",
       head + "@@ -1 +1 @@\n-a\u266Ab\u266A\n+x\n"},
      {"code page 437 glyphs", "\x02 \xB0\xB3\x1A\x7F\x00\xE1\n"s, "\x01\xC4\xFE\n",
       head + "@@ -1 +1 @@\n-\u263B \u2591\u2502\u2192\u2302 \u00DF\n+\u263A\u2500\u25A0\n"},
      {"far apart: two hunks", numbered(1, 20), numbered(1, 1) + "two\n" + numbered(3, 14) + "fifteen\n" + numbered(16, 20),
       head + "@@ -1,5 +1,5 @@\n line 1\n-line 2\n+two\n line 3\n line 4\n line 5\n"
              "@@ -12,7 +12,7 @@\n line 12\n line 13\n line 14\n-line 15\n+fifteen\n line 16\n line 17\n line 18\n"},
      {"six lines apart: one hunk", numbered(1, 12), "line 1\ntwo\n" + numbered(3, 8) + "nine\n" + numbered(10, 12),
       head + "@@ -1,12 +1,12 @@\n line 1\n-line 2\n+two\n line 3\n line 4\n line 5\n line 6\n line 7\n line 8\n"
              "-line 9\n+nine\n line 10\n line 11\n line 12\n"},
      {"seven lines apart: two hunks", numbered(1, 13), "line 1\ntwo\n" + numbered(3, 9) + "ten\n" + numbered(11, 13),
       head + "@@ -1,5 +1,5 @@\n line 1\n-line 2\n+two\n line 3\n line 4\n line 5\n"
              "@@ -7,7 +7,7 @@\n line 7\n line 8\n line 9\n-line 10\n+ten\n line 11\n line 12\n line 13\n"},
      {"lines removed at the end", numbered(1, 6), numbered(1, 4),
       head + "@@ -2,5 +2,3 @@\n line 2\n line 3\n line 4\n-line 5\n-line 6\n"},
      {"lines added at the start", numbered(3, 8), numbered(1, 8),
       head + "@@ -1,3 +1,5 @@\n+line 1\n+line 2\n line 3\n line 4\n line 5\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(unifiedListingDiff(c.oldBytes, c.newBytes, "old", "new"), c.diff);
  }
}

TEST(ListingDiff, LabelsHeadTheDiff) {
  std::string diff = unifiedListingDiff("a\n", "b\n", "C:\\FILES\\DOZIDOD.AVO", "C:\\FILES\\DOZIDOD.AVO (after the pass)");
  EXPECT_EQ(diff.rfind("--- C:\\FILES\\DOZIDOD.AVO\n+++ C:\\FILES\\DOZIDOD.AVO (after the pass)\n@@ -1 +1 @@\n", 0), 0u)
      << diff;
}

// The conversion works byte by byte and knows nothing of line ends, so CR and LF come out as
// glyphs here; whoever converts a listing line strips them first. NUL shows as a blank and is
// built by count, because a plain literal would end at it.
TEST(ListingDiff, GlyphsOfEveryByte) {
  const struct {
    std::string bytes, text;
  } cases[] = {
      {"", ""},
      {"AZaz09 ~", "AZaz09 ~"},
      {std::string(1, '\0'), " "},
      {"\x01\x02\x0D\x0A\x1B", "\u263A\u263B\u266A\u25D9\u2190"},
      {"\x18\x19\x1A\x1B\x1E\x1F", "\u2191\u2193\u2192\u2190\u25B2\u25BC"},
      {"\x7F\x80\x9B\xB0\xC9\xDB\xFE\xFF", "\u2302\u00C7\u00A2\u2591\u2554\u2588\u25A0\u00A0"},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437ToUtf8(c.bytes), c.text) << c.text;
}

TEST(ListingDiff, PatchTurnsTheOldListingIntoTheNew) {
  ScratchDir dir;
  if (shellOutput("command -v patch").empty()) GTEST_SKIP() << "patch is not installed";
  ListingMaker maker;
  for (unsigned seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    maker.random.seed(seed);
    std::vector<std::string> oldLines = maker.lines(maker.below(40));
    // Every tenth seed pairs two unrelated listings, where little but the repeating lines can
    // match; the rest are edits of the old one.
    std::vector<std::string> newLines = seed % 10 == 0 ? maker.lines(maker.below(40)) : maker.edited(oldLines);
    std::string oldBytes = maker.joined(oldLines), newBytes = maker.joined(newLines);
    std::string diff = unifiedListingDiff(oldBytes, newBytes, "old", "new");
    if (oldBytes == newBytes) {
      EXPECT_EQ(diff, "");
      continue;
    }
    // Different bytes must give a diff even if both listings look alike on screen, as when a line
    // only lost its CR.
    ASSERT_NE(diff, "");
    ASSERT_EQ(patched(oldBytes, diff), shown(newBytes)) << diff;
    std::vector<std::string> a = linesWithEnds(oldBytes), b = linesWithEnds(newBytes);
    // The fewest changes possible: old lines outside the common ones are removed, new ones added.
    // With 4 old lines, 5 new and 2 in common that is 4 + 5 - 4 = 5, two removed and three added.
    // Lines are compared with their ends, so a changed line end counts as a change.
    EXPECT_EQ(changedLineCount(diff), static_cast<int>(a.size() + b.size()) - 2 * commonLines(a, b)) << diff;
  }
}

TEST(ListingDiff, AMillionLinesWithAFewChangesAtOnce) {
  ScratchDir dir;
  std::string oldBytes, newBytes;
  for (int n = 0; n < 500000; ++n) {
    std::string entry = "F" + std::to_string(n) + ".ZIP     12345 01-02-95 File number " + std::to_string(n) + "\r\n";
    std::string more = "                              | second line\r\n";
    oldBytes += entry + more;
    // Tested first, so entry 0, a multiple of all three numbers, is dropped with its continuation
    // line and never reaches the other edits.
    if (n % 997 == 0) continue;  // removed
    newBytes += n % 1009 == 0 ? "F" + std::to_string(n) + ".ZIP     99999 03-04-96 Taken from FILE_ID.DIZ\r\n" : entry;
    newBytes += more;
    if (n % 1013 == 0) newBytes += more + more;
  }
  // Taken once both listings are built, so that the growth measured is the diff's and not theirs.
  long memoryBefore = peakMemoryKb();
  auto start = std::chrono::steady_clock::now();
  std::string diff = unifiedListingDiff(oldBytes, newBytes, "old", "new");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 60.0);  // a quadratic search would take hours
  // listings of about 45 MB each: the search must stay linear in memory
  EXPECT_LT(peakMemoryKb() - memoryBefore, 1024 * 1024);
  ASSERT_EQ(patched(oldBytes, diff), shown(newBytes));
}

TEST(ListingDiff, ListingsWithNothingInCommonButRepeatsAreDiffedSoon) {
  ScratchDir dir;
  ListingMaker maker;
  maker.random.seed(7);
  std::string oldBytes, newBytes;
  for (int n = 0; n < 60000; ++n) {
    // Just two different lines, in different proportions: each line matches tens of thousands on
    // the other side, and no unique line helps to align them. Only time and a correct result are
    // checked, since commonLines would need a table of 60001 by 60001 cells.
    oldBytes += maker.below(2) ? "\r\n" : " | more\r\n";
    newBytes += maker.below(3) ? " | more\r\n" : "\r\n";
  }
  auto start = std::chrono::steady_clock::now();
  std::string diff = unifiedListingDiff(oldBytes, newBytes, "old", "new");
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 60.0);
  ASSERT_EQ(patched(oldBytes, diff), shown(newBytes));
}

// The diff written as a pass goes: the old and new bytes come in pieces of
// any size, pieces of an entry or cut through a line, and long hunks are cut
// into pieces without context. Whatever the pieces, patch makes the new
// listing of the old one.
TEST(ListingDiff, StreamedInPiecesTheDiffStillApplies) {
  ScratchDir dir;
  if (shellOutput("command -v patch").empty()) GTEST_SKIP() << "patch is not installed";
  ListingMaker maker;
  for (unsigned seed = 1; seed <= 120; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    maker.random.seed(seed);
    std::string oldBytes, newBytes;
    std::vector<std::pair<std::string, std::string>> pieces;
    // Entries: kept, rewritten, dropped, added; now and then one cut in two.
    for (int n = maker.below(60); n > 0; --n) {
      // Two times in three the new text starts out the same as the old. Clearing the new side
      // drops the line, clearing the old side adds it, and clearing both leaves an empty pair,
      // which must do no harm.
      std::string before = maker.line(), after = maker.below(3) == 0 ? maker.line() : before;
      if (maker.below(8) == 0) after.clear();
      if (maker.below(8) == 0) before.clear();
      if (maker.below(6) == 0 && before.size() > 2) {
        std::size_t cut = before.size() / 2;
        // The first half arrives with no new bytes and the second with the whole replacement, so
        // half a line has to be held until the rest comes.
        pieces.push_back({before.substr(0, cut), ""});
        pieces.push_back({before.substr(cut), after});
      } else {
        pieces.push_back({before, after});
      }
      oldBytes += before;
      newBytes += after;
    }
    for (std::size_t limit : {std::size_t(0), std::size_t(1), std::size_t(4), std::size_t(1000)}) {
      SCOPED_TRACE("hunks cut at " + std::to_string(limit) + " lines");
      // A fresh object for each bound, with labels and bound set before the first piece; the text
      // is read after finishDiff.
      StreamedDiff d;
      d.oldLabel = "old";
      d.newLabel = "new";
      d.hunkLimit = limit;
      for (const auto& [before, after] : pieces) addToDiff(d, before, after);
      finishDiff(d);
      // Judged over the whole listing, not piece by piece: a line dropped in one pair and added
      // alike in the next leaves equal listings, and then not even the labels may be written.
      if (oldBytes == newBytes) {
        EXPECT_EQ(d.text, "");
        continue;
      }
      ASSERT_EQ(patched(oldBytes, d.text), shown(newBytes)) << d.text;
    }
  }
}

// A hunk is cut when it holds as many lines as its bound, not one later.
TEST(ListingDiff, LongHunksAreCutAtTheirBound) {
  // With a bound of 4, six added lines split into 1 to 4 and 5 to 6, and the second header starts
  // at +5. Eight lines make two full hunks and five under a bound of 5 make one, with no empty
  // hunk after them. A bound of 1 parts even the removal of a from the addition of b, whose header
  // then says -1,0.
  struct Case {
    std::size_t limit;
    std::string oldBytes, newBytes, diff;
  } cases[] = {
      {4, "", numbered(1, 6), "@@ -0,0 +1,4 @@\n+line 1\n+line 2\n+line 3\n+line 4\n@@ -0,0 +5,2 @@\n+line 5\n+line 6\n"},
      {4, "", numbered(1, 8), "@@ -0,0 +1,4 @@\n+line 1\n+line 2\n+line 3\n+line 4\n"
                              "@@ -0,0 +5,4 @@\n+line 5\n+line 6\n+line 7\n+line 8\n"},
      {3, numbered(1, 6), "", "@@ -1,3 +0,0 @@\n-line 1\n-line 2\n-line 3\n@@ -4,3 +0,0 @@\n-line 4\n-line 5\n-line 6\n"},
      {1, "a\n", "b\n", "@@ -1 +0,0 @@\n-a\n@@ -1,0 +1 @@\n+b\n"},
      {5, "", numbered(1, 5), "@@ -0,0 +1,5 @@\n+line 1\n+line 2\n+line 3\n+line 4\n+line 5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("bound " + std::to_string(c.limit) + ": " + c.diff);
    StreamedDiff d;
    d.oldLabel = "old";
    d.newLabel = "new";
    d.hunkLimit = c.limit;
    // Both listings go in as a single pair, so the cuts come from the bound alone and not from
    // where the pieces end.
    addToDiff(d, c.oldBytes, c.newBytes);
    finishDiff(d);
    EXPECT_EQ(d.text, "--- old\n+++ new\n" + c.diff);
  }
}
