/*
 * Drives the real program through one whole area and compares the listing it leaves with one
 * worked out beforehand. The test lays out a small DOS-like tree with an area file, a
 * configuration, four archives and an old listing, then starts the binary in a tmux session and
 * answers its prompts. Each key is sent only after the text it answers is on the screen, and the
 * listing is read after the program has ended.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/test_support.h"

namespace fs = std::filesystem;

// A pass over an area of LHA, tar and 7-Zip archives with the real binary in
// tmux at 80x25: descriptions read in-process are saved with F2; a cut
// archive keeps its old entry without a key.

namespace {
std::string sh(const std::string& s) { return "'" + s + "'"; }

std::string sizeText(std::uintmax_t n) {
  // Sizes below 1,000 still get a thousands group: 7 gives 0,007 and 3456 gives 3,456. There is
  // one comma at most, so 1234567 gives 1234,567.
  char text[32];
  if (n < 1000)
    std::snprintf(text, sizeof text, "0,%03ju", n);
  else
    std::snprintf(text, sizeof text, "%ju,%03ju", n / 1000, n % 1000);
  return text;
}

// The fixed columns of a regenerated entry for a file dated 15 March 1994.
std::string entryStart(const std::string& files, const std::string& file, const std::string& written) {
  // The name is padded to 12 columns and the size is right-aligned in 9, so for GAME.LZH with
  // 3,456 bytes four blanks pad the name and four more stand before the size.
  char text[64];
  std::snprintf(text, sizeof text, "%-12s%9s  03-15-94  ", written.c_str(),
                sizeText(fs::file_size(files + "/" + file)).c_str());
  return text;
}

bool haveTool(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }
}  // namespace

TEST(EndToEndArchives, DescriptionsFromLhaTarAnd7Zip) {
  for (const char* tool : {"bsdtar", "lha"})
    if (!haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  ScratchDir dir;
  const std::string files = dir.path + "/FILES/AREA01";
  fs::create_directories(files);
  fs::create_directories(dir.path + "/QW/DISPLAY");
  writeFile(dir.path + "/QW/QWFAREA.DAT", areaRecord("Archives", "C:\\FILES\\AREA01\\"));
  writeFile(dir.path + "/REZEVORI.CFG", "C:\\QW\\QWFAREA.DAT\r\nC:\\QW\\DISPLAY\\\r\nY\r\n");

  const std::string stage = dir.path + "/stage";
  auto pack = [&](const std::string& create, const std::string& archive, const std::string& member,
                  const std::string& text) {
    fs::remove_all(stage);
    fs::create_directories(stage);
    writeFile(stage + "/" + member, text);
    writeFile(stage + "/PROGRAM.EXE", std::string(3000, 'p') + archive);
    std::string command = "cd " + sh(stage) + " && " + create + " " + sh(files + "/" + archive) + " PROGRAM.EXE " +
                          member + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  };
  pack("lha a", "GAME.LZH", "FILE_ID.DIZ", "From the LHA archive\r\nSecond line\r\n");
  pack("bsdtar -czf", "tools.tgz", "desc.sdi", "From the gzipped tar\r\n");
  pack("bsdtar --format 7zip -cf", "WHOLE.7Z", "File_Id.Diz", "From 7-Zip\r\n");
  pack("bsdtar --format 7zip -cf", "CUT.7Z", "FILE_ID.DIZ", "Never shown\r\n");
  std::string cut = readFile(files + "/CUT.7Z");
  // Losing the last 40 bytes damages the directory that a 7-Zip archive keeps at its end.
  writeFile(files + "/CUT.7Z", cut.substr(0, cut.size() - 40));
  // This has to follow the last write to the archives, because entryStart expects the date
  // 03-15-94.
  ASSERT_EQ(std::system(("touch -d '1994-03-15 12:00' " + sh(files) + "/*").c_str()), 0);

  // The cut archive stands between two good ones, so the pass must get past it by itself to reach
  // WHOLE.7Z. The old sizes are made up, which shows whether an entry was regenerated.
  const std::string listing = std::string(" ===== Archives =====\r\n") +
                              "GAME.LZH         0,001  01-01-90  Old game text\r\n"
                              "tools.tgz        0,002  01-01-90  Old tools text\r\n"
                              "CUT.7Z           0,003  01-01-90  Old cut text\r\n"
                              "WHOLE.7Z         0,004  01-01-90  Old whole text\r\n";
  writeFile(files + "/DOZIDOD.AVO", listing);

  TmuxSession tmux(rezevoriBinary(), dir.path, {"REZEVORI_DRIVES=C=" + dir.path});
  ASSERT_TRUE(tmux.waitForText("Help On Keys")) << tmux.screen();
  tmux.type("1");
  tmux.keys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("From the LHA archive")) << tmux.screen();
  ASSERT_TRUE(tmux.waitForText("FOUND Description file..attempting to Extract Data!!!")) << tmux.screen();
  tmux.keys({"F2"});
  ASSERT_TRUE(tmux.waitForText("From the gzipped tar")) << tmux.screen();
  tmux.keys({"F2"});
  // CUT.7Z keeps its entry without a key; WHOLE.7Z comes next
  ASSERT_TRUE(tmux.waitForText("From 7-Zip")) << tmux.screen();
  tmux.keys({"F2"});
  ASSERT_TRUE(tmux.waitForText("No More Files Found In File Area #1")) << tmux.screen();
  tmux.keys({"Space"});
  ASSERT_TRUE(tmux.waitForText("Help On Keys")) << tmux.screen();
  tmux.keys({"Escape"});
  ASSERT_TRUE(tmux.waitForExit(10000)) << tmux.screen();
  EXPECT_EQ(tmux.exitStatus(), 0);

  // Regenerated entries carry the name in upper case, while the size is looked up under the name
  // on disk. The entry of CUT.7Z must come back byte for byte.
  const std::string expected = std::string(" ===== Archives =====\r\n") + entryStart(files, "GAME.LZH", "GAME.LZH") +
                               "From the LHA archive\x02Second line\r\n" + entryStart(files, "tools.tgz", "TOOLS.TGZ") +
                               "From the gzipped tar\r\n"
                               "CUT.7Z           0,003  01-01-90  Old cut text\r\n" +
                               entryStart(files, "WHOLE.7Z", "WHOLE.7Z") + "From 7-Zip\r\n";
  EXPECT_EQ(readFile(files + "/DOZIDOD.AVO"), expected);
  // nothing was unpacked into the working directory
  for (auto& e : fs::directory_iterator(dir.path)) {
    std::string name = e.path().filename().string();
    EXPECT_NE(name, "FILE_ID.DIZ");
    EXPECT_NE(name, "desc.sdi");
    EXPECT_NE(name, "File_Id.Diz");
  }
}
