/*
 * Checks the text rules of the listing in both directions: how names are formed, how bytes are cut
 * into lines and classified, and how an entry is written back. Most tests run a table of cases
 * through one function. The reading and writing tests go through the shared pass, which
 * openListingFiles prepares and closeListingFiles ends, while the entry tests fill in the shared
 * facts and description first. Written bytes have to be fetched before the pass is closed.
 */
#include <gtest/gtest.h>

#include "tests/filelist_board.h"

// The listing format on its own: names, reading lines as DOS text, the four
// kinds of line, the size text and the regenerated entry.

TEST(ListFormat, ListingAndBackupNames) {
  // The flag picks the scheme. Without it, both files have fixed names in the download directory;
  // with it, they go to the display directory and carry the area number, as in qwfiles.12 and
  // qwf12.bak.
  std::string listing, backup;
  ASSERT_TRUE(formListingNames(false, "C:\\QW\\FILES\\", "D:\\DISP\\", "12", listing, backup));
  EXPECT_EQ(listing, "C:\\QW\\FILES\\dozidod.avo");
  EXPECT_EQ(backup, "C:\\QW\\FILES\\qwfiles.bak");
  ASSERT_TRUE(formListingNames(true, "C:\\QW\\FILES\\", "D:\\DISP\\", "12", listing, backup));
  EXPECT_EQ(listing, "D:\\DISP\\qwfiles.12");
  EXPECT_EQ(backup, "D:\\DISP\\qwf12.bak");

  // 61 characters of display directory give names of 72 at most; one more is refused.
  std::string display61 = "D:\\" + std::string(57, 'D') + "\\";
  // 3 + 57 + 1 gives 61, and qwfiles.999 adds 11 for a total of 72.
  ASSERT_EQ(display61.size(), 61u);
  ASSERT_TRUE(formListingNames(true, "", display61.c_str(), "999", listing, backup));
  EXPECT_EQ(listing.size(), 72u);
  // The limit applies to the directory itself: 62 characters and the 9 of qwfiles.1 would make
  // only 71, yet the call is refused.
  EXPECT_FALSE(formListingNames(true, "", (display61 + "X").c_str(), "1", listing, backup));
  // The display directory plays no part for a normal area.
  EXPECT_TRUE(formListingNames(false, "C:\\F\\", (display61 + "X").c_str(), "1", listing, backup));
}

// One read returns at most 256 bytes, line feed included. 255 characters and their line feed fit
// exactly; with 256 the line feed is left over and comes as a line of its own. Carriage returns
// are dropped, and Ctrl-Z ends the input even in the middle of a line.
TEST(ListFormat, ReadingLinesAsDosText) {
  struct Case {
    const char* what;
    // A std::string with an explicit length lets a case contain NUL bytes, where a plain literal
    // would stop at the first one.
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF and LF", "abc\r\ndef\n", {"abc\n", "def\n"}},
      {"every CR dropped", "a\r\r\nb\rc\r", {"a\n", "bc"}},
      {"last line without end", "one\r\ntwo", {"one\n", "two"}},
      {"255 characters and end read whole", std::string(255, 'x') + "\r\n", {std::string(255, 'x') + "\n"}},
      {"256 characters: the end comes alone", std::string(256, 'x') + "\r\n",
       {std::string(256, 'x'), "\n"}},
      {"300 characters in two pieces", std::string(256, 'x') + std::string(44, 'y') + "\r\n",
       {std::string(256, 'x'), std::string(44, 'y') + "\n"}},
      {"Ctrl-Z ends the file", "x\x1Ay\r\nz\r\n", {"x"}},
      {"Ctrl-Z first", "\x1A" "abc\n", {}},
      {"Ctrl-Z after a line end", "a\r\n\x1A", {"a\n"}},
      {"NUL bytes kept", std::string("n\0l\r\n\0\n", 7), {std::string("n\0l\n", 4), std::string("\0\n", 2)}},
      {"a lone CR is no line", "\r", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    openListingFiles(c.bytes);
    std::vector<std::string> got;
    while (readListLine(stepPass())) got.push_back(lineInHand());
    EXPECT_EQ(got, c.lines);
    EXPECT_FALSE(readListLine(stepPass())) << "the end stays the end";
    // At the end the length is zero, so no earlier line appears to be still in hand.
    EXPECT_EQ(stepPass().listLineLength, 0u);
  }
  closeListingFiles(stepPass());
}

// The first byte decides most cases: 0x21 to 0x7E starts an entry, 0x02 a continuation, and
// everything else is another line. A first token equal to one of the listing's own file names
// takes precedence over the entry class, but it has to match as a whole, so QWFILES.BAKX is an
// ordinary entry.
TEST(ListFormat, LineClassesAndFirstToken) {
  struct Case {
    std::string line;
    LineClass kind;
    // The token ends at a space or after 12 characters: verylongfilename.zip gives VERYLONGFILE.
    // It is formed for every class of line, not for entries alone.
    std::string token;
  } cases[] = {
      {"dozidod.avo  this listing\n", ListingFileLine, "DOZIDOD.AVO"},
      {"DOZIDOD.AVO", ListingFileLine, "DOZIDOD.AVO"},
      {"QWFILES.BAK\n", ListingFileLine, "QWFILES.BAK"},
      {"qwfilbbs.old x\n", ListingFileLine, "QWFILBBS.OLD"},
      {"QWFILES.OLD 1\n", ListingFileLine, "QWFILES.OLD"},
      {"Qwfiles.Org 1\n", ListingFileLine, "QWFILES.ORG"},
      {"QWFILES.BAKX 1\n", EntryLine, "QWFILES.BAKX"},
      {"dozidod.avo\tx\n", EntryLine, "DOZIDOD.AVO\t"},  // a tab does not end the token
      {"verylongfilename.zip 1\n", EntryLine, "VERYLONGFILE"},
      {"game.zip     1,234  01-02-94  A game\n", EntryLine, "GAME.ZIP"},
      {"---------------\n", EntryLine, "------------"},
      {"!\n", EntryLine, "!"},
      {"~tilde\n", EntryLine, "~TILDE"},
      {"\x02" "Uploaded By: X\n", ContinuationLine, "\x02" "UPLOADED"},
      {"\n", OtherLine, ""},
      {" header\n", OtherLine, ""},
      {"\tTab\n", OtherLine, "\tTAB"},
      {"\x01x\n", OtherLine, "\x01X"},
      {"\x03x\n", OtherLine, "\x03X"},
      {"\x7F" "x\n", OtherLine, "\x7FX"},
      {"\xC4\xC4\xC4\n", OtherLine, "\xC4\xC4\xC4"},  // bytes above 0x7F are not upper-cased
      {"\xFF\n", OtherLine, "\xFF"},
      {std::string("\0nul\n", 5), OtherLine, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(classifyLine(c.line.data(), c.line.size()), c.kind);
    // One byte more than the longest token, for the terminating NUL.
    char token[FileNameMax + 1];
    upperFirstToken(c.line.data(), c.line.size(), token);
    EXPECT_EQ(std::string(token), c.token);
  }
}

// Digits are grouped in threes from the right, and a number below 1000 is filled up to a full
// group behind a zero: 42 becomes 0,042.
TEST(ListFormat, SizeText) {
  struct Case {
    // The number is passed as digits. The last case is the largest signed 64-bit value.
    const char* digits;
    const char* text;
  } cases[] = {
      {"0", "0,000"},          {"7", "0,007"},
      {"42", "0,042"},         {"512", "0,512"},
      {"999", "0,999"},        {"1000", "1,000"},
      {"1024", "1,024"},       {"65535", "65,535"},
      {"123456", "123,456"},   {"1457664", "1,457,664"},
      {"12345678", "12,345,678"}, {"123456789", "123,456,789"},
      {"2147483647", "2,147,483,647"}, {"2147483648", "2,147,483,648"},
      {"9223372036854775807", "9,223,372,036,854,775,807"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatSize(c.digits), c.text) << c.digits;
}

namespace {
// Fills the shared facts directly, so the writing tests need no file on disk.
void setFacts(const char* size, unsigned month, unsigned day, const char* year) {
  std::snprintf(stepPass().entry.file.facts.sizeText, sizeof stepPass().entry.file.facts.sizeText, "%s", size);
  stepPass().entry.file.facts.month = month;
  stepPass().entry.file.facts.day = day;
  std::snprintf(stepPass().entry.file.facts.yearText, sizeof stepPass().entry.file.facts.yearText, "%s", year);
}

// Starts from an empty old listing, so the bytes returned are those of this one entry.
std::string writtenEntry(const char* name) {
  openListingFiles("");
  writeEntry(stepPass(), name, stepPass().entry.file.facts, description.DescriptionBuffer, ExtraInfo{});
  std::string out = newListingBytes();
  closeListingFiles(stepPass());
  return out;
}

std::string seg(int length, char c) { return std::string(static_cast<std::size_t>(length), c); }
}  // namespace

TEST(ListFormat, RegeneratedEntry) {
  freshProgram();
  setFacts("123,456", 3, 15, "94");
  setDescription({{0, "A fun game"}, {1, "for everyone"}, {2, "Uploaded By: SYSOP"}});
  // The name takes 12 columns, the size is right-aligned in 9, and the date takes 8 with two
  // spaces on each side: 12 + 9 + 2 + 8 + 2 = 33 columns before the description. Further
  // description lines follow on the same line, each behind a 0x02.
  EXPECT_EQ(writtenEntry("game.zip"),
            "GAME.ZIP      123,456  03-15-94  A fun game\x02" "for everyone\x02Uploaded By: SYSOP\r\n");

  setFacts("0,005", 7, 4, "01");
  setDescription({{0, "Tiny"}});
  EXPECT_EQ(writtenEntry("T.TXT"), "T.TXT           0,005  07-04-01  Tiny\r\n");

  // Empty lines cost nothing wherever they stand; lines 100..102 count too.
  setDescription({{0, "zero"}, {1, "one"}, {3, "three"}, {101, "Uploaded By: B"}});
  EXPECT_EQ(writtenEntry("A"), "A               0,005  07-04-01  zero\x02one\x02three\x02Uploaded By: B\r\n");

  // A size text wider than nine columns moves the description to the right.
  setFacts("2,147,483,648", 1, 2, "03");
  setDescription({{0, "Big"}});
  std::string big = writtenEntry("BIG.ISO");
  EXPECT_EQ(big, "BIG.ISO     2,147,483,648  01-02-03  Big\r\n");
  // The size text has 13 characters instead of 9, so the description starts at offset 37 instead
  // of 33.
  EXPECT_EQ(big.find("Big"), 37u);  // column 38
}

// A written line holds at most 254 characters before its CR LF, and a segment that would pass this
// moves whole to the next line. Such a line also fits into one read, since 254 characters and a
// line feed stay below 256.
TEST(ListFormat, LongEntriesSplitBetweenSegments) {
  freshProgram();
  setFacts("1,000", 1, 1, "95");
  const std::string d44 = seg(44, 'd');
  struct Case {
    const char* what;
    // Each segment costs one character more than its length, for the 0x02 in front. After 212
    // characters a segment of 41 therefore ends at exactly 254, while one of 42 would end at 255
    // and starts a new line of 43.
    std::vector<int> segments;   // lengths of lines 1.. behind a first line of 44
    std::vector<std::size_t> physical;  // lengths of the physical lines written
  } cases[] = {
      // 33 + 44 + 3 * 45 = 212; the fourth segment would reach 257.
      {"an entry of 302 characters", {44, 44, 44, 44, 44}, {212, 90}},
      {"a line of exactly 254 stays whole", {44, 44, 44, 41}, {254}},
      {"255 would be one too many", {44, 44, 44, 42}, {212, 43}},
      {"254 then anything breaks", {44, 44, 44, 41, 1}, {254, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearDescription();
    std::snprintf(description.DescriptionBuffer[0], DescriptionLineBytes, "%s", d44.c_str());
    // Each segment gets its own letter, so a lost or swapped one shows up in the comparison.
    for (std::size_t i = 0; i < c.segments.size(); ++i)
      std::snprintf(description.DescriptionBuffer[i + 1], DescriptionLineBytes, "%s",
                    seg(c.segments[i], static_cast<char>('e' + i)).c_str());
    std::string out = writtenEntry("LONG.ZIP");
    std::vector<std::size_t> lengths;
    std::string segmentsSeen;
    std::size_t pos = 0;
    while (pos < out.size()) {
      std::size_t end = out.find("\r\n", pos);
      // Each physical line, the last included, must end in CR LF.
      ASSERT_NE(end, std::string::npos);
      std::string line = out.substr(pos, end - pos);
      lengths.push_back(line.size());
      if (pos > 0) {
        EXPECT_EQ(line[0], '\x02') << "a continuation line begins with its segment";
      }
      // The 0x02 that separates two segments also opens a continuation line. Joining the lines
      // without their CR LF therefore gives the same text as an entry that was never split.
      segmentsSeen += line;
      pos = end + 2;
    }
    EXPECT_EQ(lengths, c.physical);
    // Nothing lost, nothing split: joined again, the segments are all there.
    std::string expected = "LONG.ZIP        1,000  01-01-95  " + d44;
    for (std::size_t i = 0; i < c.segments.size(); ++i)
      expected += "\x02" + seg(c.segments[i], static_cast<char>('e' + i));
    EXPECT_EQ(segmentsSeen, expected);
  }
}
