// The description formats on the full screen, as a sysop meets them: the
// real binary in tmux at 80x25.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {
// A scratch directory laid out as drive C: a FILES folder, an area record that names it as
// C:\FILES\, and a configuration that names the area file. FOX.ZIP carries the given text as its
// FILE_ID.DIZ, while its entry in the listing starts with size 1 and old words, so a test can tell
// what the program rewrote.
struct ScreenBoard {
  ScratchDir dir;
  std::string files = dir.path + "/FILES";
  ScreenBoard(const std::string& diz) {
    fs::create_directories(files);
    fs::create_directories(dir.path + "/QW/DISPLAY");
    writeFile(dir.path + "/QW/QWFAREA.DAT", areaRecord("Formats", "C:\\FILES\\"));
    writeFile(dir.path + "/REZEVORI.CFG", "C:\\QW\\QWFAREA.DAT\r\nC:\\QW\\DISPLAY\\\r\nY\r\n");
    std::string stage = dir.path + "/stage";
    fs::create_directories(stage);
    writeFile(stage + "/FILE_ID.DIZ", diz);
    // Zipping from inside the stage folder stores the bare member name, and -X leaves out extra
    // file fields, which would change the size on screen. Fox is 60 bytes; stored, it needs 41 +
    // 60 for the member, 57 for the central entry and 22 for the end record: the 180 in the
    // expected rows.
    std::string command = "cd " + shq(stage) + " && zip -q -X " + shq(files + "/FOX.ZIP") + " FILE_ID.DIZ";
    EXPECT_EQ(std::system(command.c_str()), 0);
    writeFile(files + "/DOZIDOD.AVO", "FOX.ZIP      1  01-01-90  Old words\r\n");
  }
  std::string listing() { return readFile(files + "/DOZIDOD.AVO"); }
};

// The first line is one character longer than the 44 a description line takes. Cutting loses just
// the "!", while wrapping breaks after "lazy", at 39 characters, and moves "dogs!" down.
const std::string Fox = "The quick brown fox jumps over the lazy dogs!\r\nSecond line\r\n";

// A row of the pane (1-based) without the frame around it and the blanks
// at its ends.
std::string rowText(const std::string& screen, int row) {
  std::size_t at = 0;
  for (int r = 1; r < row && at != std::string::npos; ++r) at = screen.find('\n', at) + 1;
  std::string line = screen.substr(at, screen.find('\n', at) - at);
  // One glyph on screen but three bytes in UTF-8, so the row is trimmed by the string's size.
  const std::string frame = "\u2551";
  if (line.rfind(frame, 0) == 0) line.erase(0, frame.size());
  if (line.size() >= frame.size() && line.compare(line.size() - frame.size(), frame.size(), frame) == 0)
    line.erase(line.size() - frame.size());
  std::size_t first = line.find_first_not_of(' '), last = line.find_last_not_of(' ');
  return first == std::string::npos ? "" : line.substr(first, last - first + 1);
}
}  // namespace

TEST(EndToEndFormats, WrapOnTheCommandLineAndF3BackToIt) {
  ScreenBoard board(Fox);
  TmuxSession tmux(shq(rezevoriBinary()) + " --description-format wrap", board.dir.path,
                   {"REZEVORI_DRIVES=C=" + board.dir.path});
  ASSERT_TRUE(tmux.waitForText("Help On Keys")) << tmux.screen();
  tmux.type("1");
  tmux.keys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("dogs!")) << tmux.screen();
  std::string screen = tmux.screen();
  EXPECT_EQ(rowText(screen, 16), "FOX.ZIP         0,180  01-01-27  The quick brown fox jumps over the lazy") << screen;
  EXPECT_EQ(rowText(screen, 17), "dogs!") << screen;
  EXPECT_EQ(rowText(screen, 18), "Second line") << screen;
  tmux.keys({"F3"});
  // Only joined text puts the end of the first line and "Second line" on one row; wrapped, they
  // stand on rows of their own.
  ASSERT_TRUE(tmux.waitForText("s! Second line")) << tmux.screen();
  // The second press brings wrapping back. "dogs!" cannot come from the line-by-line format, which
  // cuts the "!".
  tmux.keys({"F3"});
  ASSERT_TRUE(tmux.waitForText("dogs!")) << tmux.screen();
  tmux.keys({"F2"});
  ASSERT_TRUE(tmux.waitForText("Press A Key")) << tmux.screen();
  tmux.keys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("File Area Maintenance")) << tmux.screen();
  tmux.keys({"Escape"});
  ASSERT_TRUE(tmux.waitForExit()) << tmux.screen();
  // Byte 0x02 separates the description's lines in the listing. The literal is split after \x02
  // because the "d" of "dogs!" would otherwise be read as another hex digit; the "S" of "Second"
  // is none.
  EXPECT_NE(board.listing().find("The quick brown fox jumps over the lazy\x02" "dogs!\x02Second line\r\n"),
            std::string::npos)
      << board.listing();
}

TEST(EndToEndFormats, WithoutTheOptionTheLineIsCutAsBefore) {
  ScreenBoard board(Fox);
  TmuxSession tmux(rezevoriBinary(), board.dir.path, {"REZEVORI_DRIVES=C=" + board.dir.path});
  ASSERT_TRUE(tmux.waitForText("Help On Keys")) << tmux.screen();
  tmux.type("1");
  tmux.keys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("Second line")) << tmux.screen();
  std::string screen = tmux.screen();
  EXPECT_EQ(rowText(screen, 16), "FOX.ZIP         0,180  01-01-27  The quick brown fox jumps over the lazy dogs") << screen;
  EXPECT_EQ(rowText(screen, 17), "Second line") << screen;
  tmux.keys({"F2"});
  ASSERT_TRUE(tmux.waitForText("Press A Key")) << tmux.screen();
  tmux.keys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("File Area Maintenance")) << tmux.screen();
  tmux.keys({"Escape"});
  ASSERT_TRUE(tmux.waitForExit()) << tmux.screen();
  // The cut reaches the saved file as well: the "!" is missing from the listing, not just from the
  // screen.
  EXPECT_NE(board.listing().find("The quick brown fox jumps over the lazy dogs\x02Second line\r\n"), std::string::npos)
      << board.listing();
}
