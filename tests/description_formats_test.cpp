/*
 * Checks how the bytes of a description file become lines of at most 44 characters in the
 * line-by-line, wrapped and joined formats, and what happens to the bytes before that: a SAUCE
 * record is dropped, UTF-8 is turned back into code page 437, and the content is judged as text,
 * no text or binary. The loading helpers reset the program, load into the global description
 * buffer and read the lines back from there, so each load replaces the result of the one before.
 * Small hand-made inputs pin down the edges. The tests on real files skip themselves when that
 * data is not there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "description/buffer.h"
#include "description/description_load.h"
#include "description/description_worth.h"
#include "description/sauce.h"
#include "description/utf8_description.h"
#include "description/wrap.h"
#include "platform/cp437.h"
#include "tests/filelist_board.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {
using Lines = std::vector<std::string>;

// The buffer's lines up to its last one that holds anything.
Lines bufferLines() {
  Lines lines;
  // The length is bounded by the row's width, so a row filled to its end is not read past it.
  for (int i = 0; i < EditorLines; ++i)
    lines.emplace_back(description.DescriptionBuffer[i], strnlen(description.DescriptionBuffer[i], DescriptionLineChars));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  // Only empty lines at the end go; those between lines of text stay and count.
  return lines;
}

// Starts from a fresh program so that nothing of an earlier load remains. The returned report
// holds the counts and flags, while the lines stay in the buffer for bufferLines() until the next
// load.
DescriptionLoad loadBytes(const std::string& bytes, DescriptionFormat format) {
  freshProgram();
  return loadDescriptionBytes(bytes, format);
}

Lines loaded(const std::string& bytes, DescriptionFormat format) {
  loadBytes(bytes, format);
  return bufferLines();
}

// Letters and digits in their order: what no format may lose.
std::string words(const std::string& text) {
  // The cast matters: isalnum is undefined for negative values, which code page 437 bytes above
  // 0x7F can be as plain char. Blanks, frames and line ends drop out, so texts broken at different
  // places still compare equal.
  std::string out;
  for (char c : text)
    if (std::isalnum(static_cast<unsigned char>(c))) out += c;
  return out;
}

std::string joined(const Lines& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// One character over the limit: a cut at 44 loses only the "!", and a break at the last blank
// gives 39 and 5 characters.
const std::string Letters45 = "The quick brown fox jumps over the lazy dogs!";  // 45 characters
}  // namespace

TEST(DescriptionWrap, LinesOfEveryShape) {
  ASSERT_EQ(Letters45.size(), 45u);
  std::string oneLiner =
      "MS-DOS Utility to Read/write/format most Cp/m floppy formats on a PC with a 1.2 or 1.44 MB drive, "
      "from 8 inch images too, and more besides that.";
  std::string box = "\xBA" + std::string(43, ' ') + "\xBA";  // 45: the edge is the 45th
  // What lies past the 44th character decides. If it is all frames and blanks it is dropped, so a
  // box's right edge gets no line of its own; a single letter in it keeps the whole rest.
  // Otherwise the line breaks at its last blank, which is swallowed, or at 44 when there is none.
  // Breaking at a leading blank would give an empty piece, so that line is cut as well: the blank
  // and 43 letters, then the other 7.
  struct Case {
    const char* what;
    std::string line;
    Lines expected;
  } cases[] = {
      {"44 fits", Letters45.substr(0, 44), {Letters45.substr(0, 44)}},
      {"45 breaks at its last blank", Letters45, {"The quick brown fox jumps over the lazy", "dogs!"}},
      {"a blank as the 45th breaks there", std::string(44, 'x') + " yz", {std::string(44, 'x'), "yz"}},
      {"44 without blanks is cut at 44", std::string(50, 'w'), {std::string(44, 'w'), std::string(6, 'w')}},
      {"a frame's edge past 44 is cut", box, {box.substr(0, 44)}},
      {"blanks past 44 are cut", std::string(44, 'a') + "     ", {std::string(44, 'a')}},
      {"frames and blanks past 44 are cut", std::string(44, '-') + " \xC4\xC4\xDB\xFE", {std::string(44, '-')}},
      {"a letter among frames is kept", std::string(44, '-') + "\xC4X", {std::string(44, '-'), "\xC4X"}},
      {"a leading blank is no place to break", " " + std::string(50, 'q'), {" " + std::string(43, 'q'), std::string(7, 'q')}},
  };
  for (const Case& c : cases) EXPECT_EQ(wrappedLine(c.line, 44), c.expected) << c.what;
  Lines pieces = wrappedLine(oneLiner, 44);
  // The breaks fall after "most", "or" and "and", giving pieces of 40, 41 and 42 characters and a
  // last one of 18.
  EXPECT_EQ(pieces.size(), 4u);
  for (const std::string& piece : pieces) EXPECT_LE(piece.size(), 44u) << piece;
  EXPECT_EQ(words(joined(pieces)), words(oneLiner));
}

TEST(DescriptionWrap, FormatsOfOneFile) {
  std::string file = Letters45 + "\r\nShort\r\n" + std::string(300, 'z') + "\r\n";
  EXPECT_EQ(loaded(file, LineByLine), (Lines{Letters45.substr(0, 44), "Short", std::string(44, 'z'), std::string(44, 'z')}))
      << "the line format stays as it was: 256 characters a read";
  Lines wrapped = loaded(file, Wrapped);
  // The 45 characters make 2 lines, "Short" 1, and the 300 letters 7: six of 44 are 264, and 36
  // remain.
  EXPECT_EQ(wrapped.size(), 2u + 1u + 7u);
  EXPECT_EQ(words(joined(wrapped)), words(file));
  DescriptionLoad load = loadBytes(file, Wrapped);
  // Counts lines of the file that had to be wrapped, not the extra lines this made: the first and
  // the third.
  EXPECT_EQ(load.wrappedLines, 2);
  EXPECT_FALSE(load.cutAtLimit);
  // Two cuts: the 45-character line and the read of 256. The remaining 44 fit exactly.
  EXPECT_EQ(loadBytes(file, LineByLine).cutLines, 2) << "the 300 characters are read as 256 and 44";
  EXPECT_EQ(loadBytes(file, Joined).cutLines, 0);
}

TEST(DescriptionWrap, TheHundredLineLimitHolds) {
  std::string file;
  for (int i = 0; i < 99; ++i) file += "line " + std::to_string(i) + "\r\n";
  file += Letters45 + "\r\n";
  DescriptionLoad load = loadBytes(file, Wrapped);
  Lines lines = bufferLines();
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(lines[99], "The quick brown fox jumps over the lazy");
  EXPECT_TRUE(load.cutAtLimit);
  std::string blankTail = file.substr(0, file.rfind(Letters45)) + "last\r\n\r\n   \r\n";
  EXPECT_FALSE(loadBytes(blankTail, Wrapped).cutAtLimit) << "blank lines past the end lose nothing";
  // Cut instead of wrapped, the long line takes one row, the hundredth, so "more" is what no
  // longer fits.
  EXPECT_TRUE(loadBytes(file + "more\r\n", LineByLine).cutAtLimit);
}

TEST(DescriptionWrap, RealDescriptionsLoseNoLetterWhenWrapped) {
  std::string real = realDataDir() + "/diz";
  if (!fs::exists(real)) GTEST_SKIP() << "no real data at " << real;
  int files = 0, losingLines = 0;
  for (const char* dir : {"extracted", "extracted-other", "loose"})
    for (auto& e : fs::directory_iterator(real + "/" + dir)) {
      std::string name = e.path().filename().string();
      if (name.find(".ans") != std::string::npos || name.rfind("PGP-SIGS", 0) == 0) continue;  // art; a signature
      ++files;
      // The comparison starts from the prepared bytes, since preparation may drop or convert some
      // on purpose, and ends at Ctrl-Z, where loading stops. Without a Ctrl-Z, find gives npos and
      // substr takes everything.
      std::string ready = readyDescriptionBytes(readFile(e.path().string()));
      std::string text = ready.substr(0, ready.find('\x1A'));
      for (DescriptionFormat format : {Wrapped, Joined}) {
        loadBytes(ready, format);
        EXPECT_EQ(words(joined(bufferLines())), words(text)) << name << " format " << format;
      }
      for (const std::string& line : bufferLines()) EXPECT_LE(line.size(), 44u) << name;
      losingLines += loadBytes(ready, LineByLine).cutLines;
    }
  // Guards against passing on nearly empty folders; the check after it shows that the data does
  // hold lines too long for the line format.
  EXPECT_GE(files, 40);
  EXPECT_GT(losingLines, 0) << "the line format cuts some of them";
}

TEST(DescriptionUtf8, ArtConvertedBackToItsBytes) {
  std::string art = "\xC4\xC4\xB3 \x8E\x99\x9A caf\x82 \xDB\xB0\xFE";  // ──│ ÄÖÜ café █░■
  std::string utf8 = cp437ToUtf8(art);
  std::string cp437;
  ASSERT_TRUE(cp437FromUtf8(utf8, cp437));
  EXPECT_EQ(cp437, art);
  ASSERT_TRUE(cp437FromUtf8("\xEF\xBB\xBFplain ASCII", cp437)) << "a byte-order mark counts";
  EXPECT_EQ(cp437, "plain ASCII");
  // Conversion is all or nothing: one character without a code page 437 byte, like the euro sign
  // here, refuses the whole text, even though the art after it would convert. Plain ASCII is
  // refused too because there is nothing to do, unlike the case above where a byte-order mark
  // comes first.
  struct Kept {
    const char* what;
    std::string bytes;
  } kept[] = {
      {"plain ASCII", "nothing to convert"},
      {"a character code page 437 lacks", "price 5 \xE2\x82\xAC, " + utf8},
      {"code page 437 art that is no UTF-8", art},
      {"code page 437 bytes that form UTF-8 of other characters", "\xC4\xB3\xC4\xB3"},  // U+0133
      {"a glyph that stands for a control byte", "\xE2\x86\x90 back"},  // U+2190 is 0x1B
      {"an overlong sequence", "\xC0\xAF"},
      {"a sequence cut short", "ok \xE2\x94"},
  };
  for (const Kept& k : kept) EXPECT_FALSE(cp437FromUtf8(k.bytes, cp437)) << k.what;
}

TEST(DescriptionUtf8, LinesMeasuredAfterConversion) {
  // Each glyph is one byte after conversion, so the line just fits; measured as UTF-8 it would be
  // far too long. The literal is split because A, B and C are hex digits and would join the \xB4.
  std::string line = std::string(40, '\xC4') + "\xB4" "ABC";  // 44 glyphs, 84 bytes of UTF-8
  std::string utf8 = cp437ToUtf8(line) + "\r\n" + cp437ToUtf8("\xC3 end") + "\r\n";
  for (DescriptionFormat format : {LineByLine, Wrapped})
    EXPECT_EQ(loaded(utf8, format), (Lines{line, "\xC3 end"})) << format;
  // The euro sign keeps the whole file from being converted, so the first line is cut after 44 raw
  // bytes: 14 frame glyphs of three bytes and two bytes of the next.
  std::string notAll = utf8 + "\xE2\x82\xAC\r\n";
  EXPECT_EQ(loaded(notAll, LineByLine)[0], notAll.substr(0, 44)) << "taken as bytes, as before";
}

TEST(DescriptionUtf8, RealUtf8ArtComesBackAsCodePage437) {
  std::string loose = realDataDir() + "/diz/loose";
  if (!fs::exists(loose)) GTEST_SKIP() << "no real data at " << loose;
  for (const char* name : {"nukemanson_FILE_ID.DIZ", "nuketaipan_FILE_ID.DIZ"}) {
    std::string utf8 = readFile(loose + "/" + name);
    Lines lines = loaded(utf8, LineByLine);
    ASSERT_FALSE(lines.empty()) << name;
    std::string shown;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), 44u) << name;
      shown += cp437ToUtf8(line) + "\r\n";
    }
    // Line ends at the end are left out on both sides, because bufferLines() drops trailing empty
    // lines and the loop above ends every line with CR LF.
    auto withoutLastEnd = [](std::string text) {
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      return text;
    };
    EXPECT_EQ(withoutLastEnd(shown), withoutLastEnd(utf8)) << name;
    // The horizontal line is E2 94 80 in UTF-8, so a C4 byte comes from the conversion.
    EXPECT_NE(joined(lines).find('\xC4'), std::string::npos) << name << ": the frame is code page 437 again";
  }
}

TEST(DescriptionSauce, RecordAndCommentsDropped) {
  // Builds a 128-byte record: 7 bytes of name and version, 97 blanks, the number of comment lines
  // at offset 104, then zeros.
  auto record = [](int comments) {
    std::string r = "SAUCE00" + std::string(97, ' ');
    r += static_cast<char>(comments);
    r += std::string(128 - r.size(), '\0');
    return r;
  };
  std::string text = "A tool\r\nfor sysops\r\n";
  // A comment block for a count of 2: its five-letter mark and two lines of 64 bytes each. Where
  // the count is 3 but no such mark precedes the record, only the record itself goes.
  std::string comment = "COMNT" + std::string(64, 'c') + std::string(64, 'd');
  struct Case {
    const char* what;
    std::string bytes, expected;
  } cases[] = {
      {"after Ctrl-Z", text + "\x1A" + record(0), text},
      {"without Ctrl-Z", text + record(0), text},
      {"with its comments", text + "\x1A" + comment + record(2), text},
      {"comments without Ctrl-Z", text + comment + record(2), text},
      {"a count that points at no comments", text + record(3), text},
      {"no record", text, text},
      {"the name elsewhere", "SAUCE00 is a word\r\n", "SAUCE00 is a word\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(withoutSauce(c.bytes)), c.expected) << c.what;
    // The loader must drop the record by itself, so the raw bytes and the bare text have to give
    // the same lines.
    EXPECT_EQ(loaded(c.bytes, Joined), loaded(c.expected, Joined)) << c.what;
  }
  EXPECT_EQ(loaded(text + record(0), LineByLine), (Lines{"A tool", "for sysops"}))
      << "without Ctrl-Z the record would be read as a line";
}

TEST(DescriptionWorth, WordsNoTextAndBinary) {
  // A single NUL makes the content binary, however much text surrounds it. Other control bytes do
  // so only above a quarter: 4 of 16 is still text, 5 of 16 is not. One letter or digit is enough
  // for text, accented code page 437 letters included, while dots and frames are not. The s suffix
  // keeps the bytes after a NUL in the string.
  struct Case {
    std::string bytes;
    DescriptionWorth worth;
  } cases[] = {
      {"Disk tools\r\n", DescriptionWorth::Text},
      {".\r\n", DescriptionWorth::NoText},
      {"\xC4\xC4\xC4\r\n  ---  \r\n", DescriptionWorth::NoText},
      {"", DescriptionWorth::NoText},
      {"7\r\n", DescriptionWorth::Text},
      {"caf\x82", DescriptionWorth::Text},
      {"text\0more"s, DescriptionWorth::Binary},
      {"ab\x01\x02\x03", DescriptionWorth::Binary},
      {"abcdefghijkl\x01\x02\x03\x04", DescriptionWorth::Text},  // a quarter exactly
      {"abcdefghijk\x01\x02\x03\x04\x05", DescriptionWorth::Binary},
      {"\x1B[1;33mBright\x1B[0m\r\n", DescriptionWorth::Text},
      {"Words\r\n\x1A\0\0\0\0\0"s, DescriptionWorth::Text},  // never loaded past Ctrl-Z
  };
  for (const Case& c : cases) EXPECT_EQ(descriptionWorth(c.bytes), c.worth) << c.bytes;
}

TEST(DescriptionWorth, RealJunkIsFound) {
  std::string extracted = realDataDir() + "/diz/extracted";
  if (!fs::exists(extracted)) GTEST_SKIP() << "no real data at " << extracted;
  EXPECT_EQ(loadBytes(readFile(extracted + "/NSWP1020.ZIP!DESC.SDI"), Wrapped).worth, DescriptionWorth::NoText);
  EXPECT_EQ(loadBytes(readFile(extracted + "/PGP-SIGS.ZIP!SIG_FILE_ID.DIZ"), Wrapped).worth, DescriptionWorth::Binary);
  // Every other extracted file must count as text, which catches a rule that has become too
  // strict; the two kinds of junk checked above are passed over by name.
  for (auto& e : fs::directory_iterator(extracted)) {
    std::string name = e.path().filename().string();
    if (name.rfind("NSWP1020", 0) == 0 || name.rfind("PGP-SIGS", 0) == 0) continue;
    EXPECT_EQ(loadBytes(readFile(e.path().string()), Wrapped).worth, DescriptionWorth::Text) << name;
  }
}
