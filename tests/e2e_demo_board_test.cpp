#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/test_support.h"

// The bundled demo board, worked in tmux as a sysop would: area 1 from the
// first entry to the last, then the files compared byte for byte.

namespace {
// Size text of a file as the listing writes it: "0,ddd" below 1,000.
std::string sizeText(const std::string& path) {
  long long n = static_cast<long long>(std::filesystem::file_size(path));
  std::string digits = std::to_string(n), text;
  if (n < 1000) return "0," + std::string(3 - digits.size(), '0') + digits;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string fixedColumns(const std::string& name, const std::string& size, const std::string& date) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%-12s%9s  %s  ", name.c_str(), size.c_str(), date.c_str());
  return buf;
}
}  // namespace

TEST(EndToEndDemoBoard, WholeAreaPass) {
  ScratchDir dir;
  std::string board = dir.path + "/board";
  std::string make = "bash " + std::string(REZEVORI_SOURCE_DIR) + "/tools/make-demo-board.sh " + board +
                     " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const std::string area = board + "/FILES/AREA01/";
  const std::string before = readFile(area + "DOZIDOD.AVO");

  TmuxSession tmux(rezevoriBinary(), board, {"REZEVORI_DRIVES=C=" + board});
  ASSERT_TRUE(tmux.waitForText("1-042")) << tmux.screen();
  tmux.type("1");
  tmux.keys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("UTILITY PACK v1.0")) << tmux.screen();
  tmux.keys({"F2"});
  ASSERT_TRUE(tmux.waitForText("Terminal Tools 2")) << tmux.screen();
  // an edited second line: End is on its last character; one cell is left
  // empty between the text and what is typed, and becomes a blank
  tmux.keys({"Down", "End", "Right", "Right"});
  tmux.type("!");
  tmux.keys({"F2"});
  ASSERT_TRUE(tmux.waitForText("ARJ packed door kit")) << tmux.screen();
  tmux.keys({"Escape"});  // skipped: its entry stays as it was
  ASSERT_TRUE(tmux.waitForText("Automatically Remove Files")) << tmux.screen();
  tmux.type("n");
  ASSERT_TRUE(tmux.waitForText("GONE.ZIP NOT Found In Download Directory")) << tmux.screen();
  tmux.keys({"F2"});  // kept as it was; NODESC.ZIP and README.TXT keep theirs
  ASSERT_TRUE(tmux.waitForText("Long lines get cut")) << tmux.screen();
  tmux.keys({"F2"});
  ASSERT_TRUE(tmux.waitForText("No More Files Found In File Area #1")) << tmux.screen();
  tmux.keys({"Space"});
  ASSERT_TRUE(tmux.waitForText("[  1]")) << tmux.screen();  // the last area on screen 1
  tmux.keys({"Escape"});
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(tmux.exitStatus(), 0);

  const std::string fromUtil = "UTILITY PACK v1.0 - A handful of small\x02" "DOS tools for the busy sysop.\x02"
                               "Disk, file and memory helpers.";
  const std::string expected =
      " ===== Demo Utilities =====\r\n"
      "\r\n" +
      fixedColumns("UTILPACK.ZIP", sizeText(area + "UTILPACK.ZIP"), "03-15-94") + fromUtil +
      "\x02Uploaded By: SYSOP\x02 3 times downloaded\x02\xfe Downloads: 3 \xfe Last: 02-11-94\r\n" +
      fixedColumns("TOOLS2.ZIP", sizeText(area + "TOOLS2.ZIP"), "07-04-01") +
      "Terminal Tools 2 - lower-case member\x02name, stored without compression. !\r\n"
      "DOORKIT.ARJ       4,096  06-06-93  Door kit\x02Uploaded By: Joe Caller\r\n"
      "GONE.ZIP         55,555  07-07-93  This file is no longer on the disk\r\n"
      "\x02Uploaded By: Someone\r\n"
      "NODESC.ZIP        0,100  08-08-93  An archive without FILE_ID.DIZ\r\n"
      "README.TXT        0,036  09-09-93  A text file\r\n" +
      fixedColumns("LONGDIZ.ZIP", sizeText(area + "LONGDIZ.ZIP"), "03-15-94") +
      "Long lines get cut at forty-four characters \x02Short second line\r\n"
      "\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4 end of list \xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\r\n";
  EXPECT_EQ(readFile(area + "DOZIDOD.AVO"), expected);
  EXPECT_EQ(readFile(area + "qwfiles.bak"), before);
  EXPECT_FALSE(std::filesystem::exists(board + "/FILE_ID.DIZ"));
  EXPECT_FALSE(std::filesystem::exists(board + "/DESC.SDI"));
}
