/*
 * Follows bytes of the board's files from text to output. The screen tests write into the shared
 * console and read its cells, cursor and pending bells back, so each calls freshProgram() first to
 * drop what an earlier test left there. The charset tests need no console: they run tables of
 * bytes and names through the conversions that the batch's diff lines also use. The rest check
 * which keys end the program, how listing names are built and how options are parsed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "batch/listing_diff.h"
#include "console/console.h"
#include "filelist/list_format.h"
#include "platform/cp437.h"
#include "platform/keymap.h"
#include "tests/test_support.h"

// Bytes of the board's files on the screen and in the batch's output: glyphs,
// never terminal controls, in whatever character set the terminal has.

TEST(BoardText, ControlBytesOfArgumentsAreGlyphs) {
  freshProgram();
  moveCursor(13, 14);
  const std::string name = "A\a\b\n\r\x1b]2;X";
  // The name is 10 bytes, padded to 12, and the bar makes 13 cells: columns 13 to 25, which leaves
  // the cursor at 26.
  int written = writeBoardText("%-12s|", name.c_str());
  EXPECT_EQ(written, 13);
  EXPECT_EQ(rowText(14, 13, 25), name + "  |") << "every byte in a cell of its own, on the same row";
  EXPECT_EQ(cursorColumn(), 26);
  EXPECT_EQ(cursorRow(), 14);
  EXPECT_EQ(console.bellsPending, 0);

  // The format's own bytes keep their meaning: the message's bells ring.
  moveCursor(6, 22);
  // Three bell bytes go in, but the one inside the argument becomes a cell, so two stay pending.
  // The visible text is 14 + 6 + 1 = 21 cells, columns 6 to 26.
  writeBoardText("\aError Opening %s!\a", "C:\\\a\\X");
  EXPECT_EQ(rowText(22, 6, 26), "Error Opening C:\\\a\\X!");
  EXPECT_EQ(console.bellsPending, 2);

  moveCursor(1, 5);
  writeBoardText("%c%c", '\n', 'z');
  EXPECT_EQ(rowText(5, 1, 2), "\nz");
  EXPECT_EQ(cursorRow(), 5);
}

TEST(BoardText, GlyphsWrapAndScrollAsText) {
  freshProgram();
  moveCursor(78, 25);
  // Three glyphs fill columns 78 to 80 of the last row. The fourth has to wrap, which scrolls
  // those three up to row 24 and puts it in column 1 of row 25.
  writeGlyphs("\r\n\a\b", 4);
  EXPECT_EQ(rowText(24, 78, 80), "\r\n\a") << "the screen scrolled once";
  EXPECT_EQ(cellChar(1, 25), '\b');
  EXPECT_EQ(cursorColumn(), 2);
  EXPECT_EQ(cursorRow(), 25);
  EXPECT_EQ(console.bellsPending, 0);
}

TEST(BoardText, SameCellsAsWriteTextWithoutControls) {
  for (const char* format : {"%-12s%9s  %02u-%02u-%s ", "%s NOT Found In Download Directory"}) {
    SCOPED_TRACE(format);
    freshProgram();
    // From column 70 only 11 cells fit on the row, so both formats (32 and 40 cells) wrap onto row
    // 25 and the comparison covers wrapping too. The second format uses just the first argument.
    moveCursor(70, 24);
    int a = writeText(format, "GAME.ZIP", "123,456", 3u, 15u, "94");
    // Copied with an explicit length, since a zero byte would otherwise end the string, and before
    // the second pass writes to the same console.
    std::string first(reinterpret_cast<const char*>(console.cells), sizeof console.cells);
    freshProgram();
    moveCursor(70, 24);
    int b = writeBoardText(format, "GAME.ZIP", "123,456", 3u, 15u, "94");
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(console.cells), sizeof console.cells), first);
  }
}

TEST(BoardText, ClosingTextDropsOnlyTheBells) {
  freshProgram();
  setClosingText("Error Opening: C:\\\x1b]2;X\a\\dozidod.avo", true);
  // The escape byte stays, so the closing text still holds raw board bytes and not glyphs
  // converted for a terminal.
  EXPECT_EQ(console.closingText, "Error Opening: C:\\\x1b]2;X\\dozidod.avo");
}

TEST(Charsets, StandInsAndLineDrawing) {
  const struct {
    uint8_t byte;
    // The letters select glyphs of the VT100 line drawing set; 0 means the byte has none there.
    // That set has single lines only, so double and mixed frames share keys with single ones: 0xC4
    // and 0xCD both give q.
    char ascii, lineDrawing;
  } cases[] = {
      {'A', 'A', 0},    {' ', ' ', 0},    {'~', '~', 0},    {0x00, ' ', 0},   {0xFF, ' ', 0},
      {0x01, '*', 0},   {0x02, '*', 0},   {0x18, '^', 0},   {0x19, 'v', 0},   {0x1A, '>', 0},
      {0x1B, '<', 0},   {0x10, '>', 0},   {0x11, '<', 0},   {0x1E, '^', 0},   {0x1F, 'v', 0},
      {0x07, '?', 0},   {0x0A, '?', 0},   {0x7F, '?', 0},   {0x82, '?', 0},   {0xE1, '?', 0},
      {0xC4, '-', 'q'}, {0xCD, '-', 'q'}, {0xB3, '|', 'x'}, {0xBA, '|', 'x'}, {0xDA, '+', 'l'},
      {0xC9, '+', 'l'}, {0xD5, '+', 'l'}, {0xBF, '+', 'k'}, {0xBB, '+', 'k'}, {0xC0, '+', 'm'},
      {0xC8, '+', 'm'}, {0xD9, '+', 'j'}, {0xBC, '+', 'j'}, {0xC3, '+', 't'}, {0xCC, '+', 't'},
      {0xB4, '+', 'u'}, {0xB9, '+', 'u'}, {0xC2, '+', 'w'}, {0xCB, '+', 'w'}, {0xC1, '+', 'v'},
      {0xCA, '+', 'v'}, {0xC5, '+', 'n'}, {0xCE, '+', 'n'}, {0xB0, '#', 'a'}, {0xB1, '#', 'a'},
      {0xB2, '#', 'a'}, {0xDB, '#', '0'}, {0xDC, '#', '0'}, {0xDF, '#', '0'}, {0xFE, '#', '0'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437ToAscii(c.byte), c.ascii) << std::hex << int(c.byte);
    EXPECT_EQ(cp437LineDrawingKey(c.byte), c.lineDrawing) << std::hex << int(c.byte);
  }
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    char ascii = cp437ToAscii(static_cast<uint8_t>(b));
    EXPECT_TRUE(ascii >= 0x20 && ascii < 0x7F) << b;
  }
}

TEST(Charsets, BoardBytesInEachCharset) {
  const std::string bytes = "GAME\x01\x1b[2J\x07\xC9\xCD\x82\x7F";
  EXPECT_EQ(cp437ToCharset(bytes, Charset::Utf8), cp437ToUtf8(bytes));
  EXPECT_EQ(cp437ToCharset(bytes, Charset::Utf8), "GAME\u263A\u2190[2J\u2022\u2554\u2550\u00E9\u2302");
  EXPECT_EQ(cp437ToCharset(bytes, Charset::Cp437), "GAME*<[2J?\xC9\xCD\x82?") << "controls never pass";
  EXPECT_EQ(cp437ToCharset(bytes, Charset::Ascii), "GAME*<[2J?+-??");

  const struct {
    const char* name;
    bool known;
    Charset charset;
  } names[] = {{"utf8", true, Charset::Utf8},   {"UTF-8", true, Charset::Utf8},  {"cp437", true, Charset::Cp437},
               {"CP437", true, Charset::Cp437}, {"ascii", true, Charset::Ascii}, {"latin1", false, Charset::Utf8},
               {"", false, Charset::Utf8}};
  for (const auto& n : names) {
    Charset charset = Charset::Utf8;
    // Names match in either case. An unknown one returns false and leaves the charset at the UTF-8
    // set before the call.
    EXPECT_EQ(charsetNamed(n.name, charset), n.known) << n.name;
    EXPECT_EQ(charset, n.charset) << n.name;
  }
}

TEST(Charsets, DiffLinesInTheChosenCharset) {
  std::string diff = unifiedListingDiff("A\xC4\x01\r\n", "B\xC4\x1b\r\n", "old", "new", Charset::Cp437);
  EXPECT_EQ(diff, "--- old\n+++ new\n@@ -1 +1 @@\n-A\xC4*\n+B\xC4<\n");
  diff = unifiedListingDiff("A\xC4\x01\r\n", "B\xC4\x1b\r\n", "old", "new", Charset::Ascii);
  EXPECT_EQ(diff, "--- old\n+++ new\n@@ -1 +1 @@\n-A-*\n+B-<\n");
}

TEST(SmallWindow, OnlyTheNoticesKeysEndTheProgram) {
  const struct {
    KeyCode key;
    // Byte 0x03 is Ctrl-C and ends the program; 0x11 is Ctrl-Q, which does not count as q.
    bool ends;
  } cases[] = {{Key::Esc, true},           {Key::F10, true},  {keyCodeForByte('q', false), true},
               {keyCodeForByte('Q', false), true}, {keyCodeForByte(0x03, false), true},
               {Key::Enter, false},        {Key::F2, false},  {keyCodeForByte('x', false), false},
               {Key::Up, false},           {keyCodeForByte(0x11, false), false}};
  for (const auto& c : cases) EXPECT_EQ(endsFromSmallWindow(c.key), c.ends) << std::hex << c.key;
}

TEST(DisplayPath, SeparatorAddedWhenListingNamesAreFormed) {
  const struct {
    const char* path;
    const char* directory;
  } cases[] = {{"C:\\QW\\DISPLAY", "C:\\QW\\DISPLAY\\"}, {"C:\\QW\\DISPLAY\\", "C:\\QW\\DISPLAY\\"},
               {"DISPLAY", "DISPLAY\\"},                {"C:", "C:\\"},
               {"/srv/bbs/display", "/srv/bbs/display/"}, {"/srv/bbs/display/", "/srv/bbs/display/"},
               {"C:/QW/DISPLAY/", "C:/QW/DISPLAY/"},     {"C:\\QW/DISPLAY", "C:\\QW/DISPLAY\\"},
               {"", ""}};
  // A path that begins with a slash gets a slash; the others lacking a separator get a backslash,
  // even the mixed one. An empty path stays empty, because a lone separator would turn the current
  // directory into the root.
  for (const auto& c : cases) EXPECT_EQ(displayDirectory(c.path), c.directory) << c.path;

  std::string listing, backup;
  // With true as first argument both names go under the display directory, and the files directory
  // passed appears in neither.
  ASSERT_TRUE(formListingNames(true, "C:\\QW\\FILES\\", "C:\\QW\\DISPLAY", "7", listing, backup));
  EXPECT_EQ(listing, "C:\\QW\\DISPLAY\\qwfiles.7");
  EXPECT_EQ(backup, "C:\\QW\\DISPLAY\\qwf7.bak");
  ASSERT_TRUE(formListingNames(true, "", "", "7", listing, backup));
  EXPECT_EQ(listing, "qwfiles.7");
  // The separator counts towards the 61 characters.
  std::string display61 = "D:\\" + std::string(58, 'D');
  // 61 characters without a trailing separator become 62 and are refused. Cut to 60 they become 61
  // and pass, and the 11 characters of qwfiles.999 bring the name to 72.
  EXPECT_FALSE(formListingNames(true, "", display61.c_str(), "999", listing, backup));
  EXPECT_TRUE(formListingNames(true, "", display61.substr(0, 60).c_str(), "999", listing, backup));
  EXPECT_EQ(listing.size(), 72u);
}

TEST(CommandLineCharset, ShortOptionsAndCharset) {
  const struct {
    std::vector<std::string> args;
    RunMode mode;
    // The charset is kept as typed, so UTF-8 stays in capitals, although option letters are
    // case-sensitive: -V is known and -v is not.
    std::string charset, error;
  } cases[] = {
      {{"-h"}, RunMode::Help, "", ""},
      {{"-V"}, RunMode::Version, "", ""},
      {{"--batch", "1", "-h"}, RunMode::Help, "", ""},
      {{"MY.CFG", "-V"}, RunMode::Version, "", ""},
      {{"-H"}, RunMode::UsageError, "", "unknown option -H"},
      {{"-v"}, RunMode::UsageError, "", "unknown option -v"},
      {{"--batch", "1", "--charset", "cp437"}, RunMode::Batch, "cp437", ""},
      {{"--batch", "1", "--charset=ascii"}, RunMode::Batch, "ascii", ""},
      {{"--charset", "UTF-8", "--batch", "all"}, RunMode::Batch, "UTF-8", ""},
      {{"--charset", "utf8"}, RunMode::UsageError, "", "--charset works only with --batch"},
      {{"--batch", "1", "--charset"}, RunMode::UsageError, "", "--charset needs a value"},
      {{"--batch", "1", "--charset", "--quiet"}, RunMode::UsageError, "", "--charset needs a value"},
      {{"--batch", "1", "--charset", "latin1"},
       RunMode::UsageError, "", "--charset needs utf8, cp437 or ascii, not \"latin1\""},
      {{"--batch", "1", "--charset", "ascii", "--charset", "cp437"},
       RunMode::UsageError, "", "--charset given twice"},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    CommandLine line = parseCommandLine(c.args);
    EXPECT_EQ(line.mode, c.mode);
    EXPECT_EQ(line.error, c.error);
    // The charset is compared for batch runs only; its empty column in the other rows claims
    // nothing about the parsed value.
    if (c.mode == RunMode::Batch) {
      EXPECT_EQ(line.charset, c.charset);
    }
  }
  EXPECT_NE(usageLine().find("--help"), std::string::npos) << "a usage error points to the help";
  EXPECT_NE(usageText().find("--charset"), std::string::npos);
}
