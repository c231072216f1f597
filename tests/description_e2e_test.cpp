#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/test_support.h"

namespace fs = std::filesystem;

// A whole pass over a small board with the real binary in tmux at 80x25:
// saves from the keyboard and the mouse, a skip, an entry kept as it was, an
// edited line, F3 and F10 in the editor; then the listing and its backup.

namespace {

std::string sizeText(std::uintmax_t n) {
  char text[32];
  if (n < 1000)
    std::snprintf(text, sizeof text, "0,%03ju", n);
  else if (n < 1000000)
    std::snprintf(text, sizeof text, "%ju,%03ju", n / 1000, n % 1000);
  else
    std::snprintf(text, sizeof text, "%ju,%03ju,%03ju", n / 1000000, n / 1000 % 1000, n % 1000);
  return text;
}

// The fixed columns of a regenerated entry for a file dated 15 March 1994.
std::string entryStart(const std::string& files, const std::string& name) {
  char text[64];
  std::snprintf(text, sizeof text, "%-12s%9s  03-15-94  ", name.c_str(),
                sizeText(fs::file_size(files + "/" + name)).c_str());
  return text;
}

std::string sh(const std::string& s) { return "'" + s + "'"; }

// xterm mouse reports of the left button at a cell: pressed (code 0) or
// released (code 3). A terminal sends them apart; sent in one write, ncurses
// reports the release alone.
std::string mouseReport(int code, int column, int row) {
  char text[32];
  std::snprintf(text, sizeof text, "1b 5b 4d %02x %02x %02x", code + 32, column + 32, row + 32);
  return text;
}
void leftClick(TmuxSession& tmux, int column, int row) {
  tmux.bytes(mouseReport(0, column, row));
  tmux.bytes(mouseReport(3, column, row));
}
}  // namespace

TEST(EndToEndDescription, WholePassWithSavesSkipKeepAndF10) {
  ScratchDir dir;
  const std::string files = dir.path + "/FILES/AREA01";
  fs::create_directories(files);
  fs::create_directories(dir.path + "/QW/DISPLAY");
  writeFile(dir.path + "/QW/QWFAREA.DAT", areaRecord("Test Utilities", "C:\\FILES\\AREA01\\"));
  writeFile(dir.path + "/REZEVORI.CFG", "C:\\QW\\QWFAREA.DAT\r\nC:\\QW\\DISPLAY\\\r\nY\r\n");

  const std::string stage = dir.path + "/stage";
  fs::create_directories(stage);
  auto pack = [&](const std::string& archive, const std::string& member, const std::string& text) {
    writeFile(stage + "/" + member, text);
    writeFile(stage + "/PROGRAM.EXE", std::string(3000, 'p') + archive);
    bool arj = archive.size() > 4 && archive.substr(archive.size() - 4) == ".ARJ";
    std::string command = "cd " + sh(stage) + " && " + (arj ? "arj a -y " : "zip -q ") + sh(files + "/" + archive) +
                          " " + member + " PROGRAM.EXE >/dev/null 2>&1 && rm -f " + member;
    ASSERT_EQ(std::system(command.c_str()), 0);
  };
  pack("KEYS.ZIP", "FILE_ID.DIZ", "Saved with the keyboard\r\nOld second line\r\n");
  pack("SKIPPED.ZIP", "FILE_ID.DIZ", "Skip me please\r\n");
  pack("NODIZ.ZIP", "README.TXT", "nothing to describe\r\n");
  pack("MOUSE.ARJ", "DESC.SDI", "ABC\r\nDEF\r\n");
  pack("AFTER.ZIP", "file_id.diz", "One\r\nTwo\r\n");
  pack("LAST.ZIP", "FILE_ID.DIZ", "Last file\r\n");
  ASSERT_EQ(std::system(("touch -d '1994-03-15 12:00' " + sh(files) + "/*").c_str()), 0);

  const std::string up = "\x02Uploaded By: SYSOP";
  const std::string listing = std::string(" ===== Test Utilities =====\r\n") +
                              "KEYS.ZIP         0,001  01-01-90  Old keys text" + up + "\r\n" +
                              "SKIPPED.ZIP      0,002  01-01-90  Old skipped text\r\n"
                              "\x02" "continuation of the skipped entry\r\n"
                              "nodiz.zip        0,003  01-01-90  No description inside\r\n"
                              "\x02" "second line kept\r\n"
                              "MOUSE.ARJ        0,004  01-01-90  Old mouse text\r\n"
                              "GONE.ZIP         0,007  01-01-90  Not in the download directory\r\n"
                              "\x02" "Uploaded By: Nobody\r\n"
                              "AFTER.ZIP        0,005  01-01-90  Old after text\r\n"
                              "LAST.ZIP         0,006  01-01-90  Old last text" + up + "\r\n"
                              "\x02" "continuation of the last entry\r\n"
                              " closing comment line\r\n";
  writeFile(files + "/DOZIDOD.AVO", listing);

  TmuxSession tmux(rezevoriBinary(), dir.path, {"REZEVORI_DRIVES=C=" + dir.path});
  ASSERT_TRUE(tmux.waitForText("Help On Keys")) << tmux.screen();
  tmux.type("1");
  tmux.keys({"Enter"});

  // KEYS.ZIP: the second line typed anew, saved from the keyboard
  ASSERT_TRUE(tmux.waitForText("Saved with the keyboard")) << tmux.screen();
  tmux.keys({"Down"});
  tmux.type("Edited second line");
  ASSERT_TRUE(tmux.waitForText("Edited second line")) << tmux.screen();
  tmux.keys({"F2"});

  // SKIPPED.ZIP: Esc skips the file and keeps its entry as it stands
  ASSERT_TRUE(tmux.waitForText("Skip me please")) << tmux.screen();
  tmux.keys({"Escape"});

  // NODIZ.ZIP keeps its old entry without a key; MOUSE.ARJ: F3 joins the
  // lines, a click on the down arrow moves, a click on Save saves
  ASSERT_TRUE(tmux.waitForText("MOUSE.ARJ")) << tmux.screen();
  ASSERT_TRUE(tmux.waitForText("DEF")) << tmux.screen();
  tmux.keys({"F3"});
  ASSERT_TRUE(tmux.waitForText("ABC DEF")) << tmux.screen();
  leftClick(tmux, 44, 15);
  leftClick(tmux, 71, 15);

  // GONE.ZIP is missing: the question, then the prompt, where F2 keeps it.
  // (The prompt reads keys only, so the Save click cannot act on it again.)
  ASSERT_TRUE(tmux.waitForText("Automatically Remove Files")) << tmux.screen();
  tmux.type("n");
  ASSERT_TRUE(tmux.waitForText("GONE.ZIP NOT Found In Download Directory")) << tmux.screen();
  tmux.keys({"F2"});

  // AFTER.ZIP is read joined as well: the format stays; F2 saves
  ASSERT_TRUE(tmux.waitForText("One Two")) << tmux.screen();
  tmux.keys({"F2"});

  // LAST.ZIP: F10 in the editor ends the program
  ASSERT_TRUE(tmux.waitForText("Last file")) << tmux.screen();
  tmux.keys({"F10"});
  ASSERT_TRUE(tmux.waitForExit()) << tmux.screen();
  EXPECT_EQ(tmux.exitStatus(), 0);

  const std::string expected = std::string(" ===== Test Utilities =====\r\n") +
                               entryStart(files, "KEYS.ZIP") + "Saved with the keyboard\x02" "Edited second line" +
                               up + "\r\n" +
                               "SKIPPED.ZIP      0,002  01-01-90  Old skipped text\r\n"
                               "\x02" "continuation of the skipped entry\r\n"
                               "nodiz.zip        0,003  01-01-90  No description inside\r\n"
                               "\x02" "second line kept\r\n" +
                               entryStart(files, "MOUSE.ARJ") + "ABC DEF \r\n" +
                               "GONE.ZIP         0,007  01-01-90  Not in the download directory\r\n"
                               "\x02" "Uploaded By: Nobody\r\n" +
                               entryStart(files, "AFTER.ZIP") + "One Two \r\n" +
                               "LAST.ZIP         0,006  01-01-90  Old last text" + up + "\r\n"
                               "\x02" "continuation of the last entry\r\n"
                               " closing comment line\r\n";
  EXPECT_EQ(readFile(files + "/DOZIDOD.AVO"), expected);
  EXPECT_EQ(readFile(files + "/qwfiles.bak"), listing);
  // the unpacked description files are gone from the working directory
  for (auto& e : fs::directory_iterator(dir.path)) {
    std::string name = e.path().filename().string();
    EXPECT_NE(name, "FILE_ID.DIZ");
    EXPECT_NE(name, "file_id.diz");
    EXPECT_NE(name, "DESC.SDI");
  }
}
