#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/test_support.h"

// The real binary on terminals without colours, in tmux at 80x25: the
// highlight bars stand out in reverse video, the arrows show, and the
// message rows say why an area was not processed.

namespace {
std::string screenRow(const std::string& screen, int row) {
  std::istringstream in(screen);
  std::string line;
  for (int r = 1; r <= row && std::getline(in, line); ++r) {
  }
  return line;
}

// Area 1 holds one archive with a description; area 2's drive is not mapped.
void makeBoard(const std::string& dir) {
  std::filesystem::create_directories(dir + "/FILES/stage");
  writeFile(dir + "/FILES/stage/FILE_ID.DIZ", "First line\r\nSecond line\r\n");
  ASSERT_EQ(std::system(("cd '" + dir + "/FILES/stage' && zip -q ../ONE.ZIP FILE_ID.DIZ").c_str()), 0);
  std::filesystem::remove_all(dir + "/FILES/stage");
  writeFile(dir + "/FILES/dozidod.avo", "ONE.ZIP  1 2 3\r\n");
  writeFile(dir + "/QWFAREA.DAT", areaRecord("Files Here", "C:\\FILES\\") + areaRecord("Unmapped", "D:\\ARC\\"));
  writeFile(dir + "/REZEVORI.CFG", "C:\\QWFAREA.DAT\r\nC:\\DISPLAY\\\r\nY\r\n");
}

const std::string Reverse = "\x1b[7m";
}  // namespace

TEST(EndToEndMonochrome, HighlightBarsInReverseVideo) {
  if (std::system("command -v zip >/dev/null 2>&1") != 0) GTEST_SKIP() << "zip is not installed";
  for (const char* term : {"vt100", "xterm-mono"}) {
    SCOPED_TRACE(term);
    ScratchDir dir;
    makeBoard(dir.path);
    TmuxSession tmux(rezevoriBinary(), dir.path,
                     {"REZEVORI_DRIVES=C=" + dir.path, std::string("TERM=") + term, "LANG=C.UTF-8"});
    ASSERT_TRUE(tmux.waitForText("Help On Keys!")) << tmux.screen();
    tmux.keys({"Down"});
    ASSERT_TRUE(tmux.waitForText("Files Here")) << tmux.screen();
    // The bar is on area 1's row, from its number on; area 2's row is plain
    // up to the arrow column.
    std::string shown = tmux.screenWithColours();
    std::string first = screenRow(shown, 13), second = screenRow(shown, 14);
    std::size_t bar = first.find(Reverse);
    ASSERT_NE(bar, std::string::npos) << shown;
    EXPECT_LT(bar, first.find("1 ")) << first;
    EXPECT_GT(second.find(Reverse), second.find("Unmapped")) << second;

    tmux.type("1");
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.waitForText("First line")) << tmux.screen();
    // The editor's bar is on the first description line, not the second.
    shown = tmux.screenWithColours();
    std::string line16 = screenRow(shown, 16), line17 = screenRow(shown, 17);
    ASSERT_NE(line16.find(Reverse), std::string::npos) << shown;
    EXPECT_LT(line16.find(Reverse), line16.find("First line")) << line16;
    EXPECT_EQ(line17.find(Reverse), std::string::npos) << line17;
    tmux.keys({"Escape"});
    ASSERT_TRUE(tmux.waitForText("* Press A Key *")) << tmux.screen();
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.waitForText("Help On Keys!")) << tmux.screen();

    // Area 2: the reason stands on row 23.
    tmux.type("2");
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.waitForText("Download Directory Not Found: D:\\ARC\\")) << tmux.screen();
    EXPECT_NE(screenRow(tmux.screen(), 23).find("drive D is not mapped (REZEVORI_DRIVES)"), std::string::npos)
        << tmux.screen();
  }
}

TEST(EndToEndMonochrome, ArrowsWithoutUnicode) {
  ScratchDir dir;
  writeFile(dir.path + "/QWFAREA.DAT", areaRecord("One", "C:\\FILES\\") + areaRecord("Two", "C:\\FILES\\"));
  writeFile(dir.path + "/REZEVORI.CFG", "QWFAREA.DAT\r\nDISPLAY\\\r\nY\r\n");
  TmuxSession tmux(rezevoriBinary(), dir.path, {"TERM=xterm-mono", "LANG=C", "LC_ALL=C"});
  ASSERT_TRUE(tmux.waitForText("Help On Keys!")) << tmux.screen();
  tmux.keys({"Down"});
  ASSERT_TRUE(tmux.waitForText("Two")) << tmux.screen();
  // The mouse arrows of the list: up on rows 13 and 14, down on 16 and 17.
  std::string shown = tmux.screen();
  for (int row : {13, 14}) EXPECT_NE(screenRow(shown, row).find('^'), std::string::npos) << shown;
  for (int row : {16, 17}) EXPECT_NE(screenRow(shown, row).find('v'), std::string::npos) << shown;
}
