#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "tests/test_support.h"

// The real binary on a real terminal: what a sysop sees at start-up and in
// the configuration dialog, and what stays on the terminal afterwards.

namespace {
// One row of a captured screen (1-based), without trailing blanks.
std::string screenRow(const std::string& screen, int row) {
  std::istringstream in(screen);
  std::string line;
  for (int r = 1; r <= row && std::getline(in, line); ++r) {
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}
}  // namespace

TEST(EndToEndStartUp, MissingConfigurationStaysReadable) {
  ScratchDir dir;
  TmuxSession tmux(rezevoriBinary(), dir.path);
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(tmux.exitStatus(), 1);
  EXPECT_NE(tmux.screen().find("Error Opening REZEVORI.CFG!"), std::string::npos) << tmux.screen();
}

TEST(EndToEndStartUp, MissingAreaDatabaseStaysReadable) {
  ScratchDir dir;
  writeFile(dir.path + "/REZEVORI.CFG", "C:\\QW\\QWFAREA.DAT\r\nC:\\QW\\DISPLAY\\\r\nN\r\n");
  TmuxSession tmux(rezevoriBinary(), dir.path, {"REZEVORI_DRIVES=C=" + dir.path});
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(tmux.exitStatus(), 1);
  EXPECT_NE(tmux.screen().find("Error Opening C:\\QW\\QWFAREA.DAT!"), std::string::npos) << tmux.screen();
}

TEST(EndToEndStartUp, ConfigurationDialog) {
  ScratchDir dir;
  TmuxSession tmux(rezevoriBinary() + " NEW.CFG c", dir.path);
  ASSERT_TRUE(tmux.waitForText("Enter Path to Qwfarea.dat"));
  // Each prompt in its colours: light red or yellow around bright white.
  std::string shown = tmux.screenWithColours();
  EXPECT_EQ(screenRow(shown, 10),
            "\x1b[91mEnter Path to Qwfarea.dat\x1b[97m [i.e.  C:\\QW\\QWFAREA.DAT] \x1b[91m(1-65 Characters):")
      << shown;
  tmux.type("C:\\QW\\QWFAREA");
  tmux.keys({"C-j"});  // a line feed would split the file: not taken
  tmux.type(".DAT");
  for (int waited = 0; waited < 5000 && screenRow(tmux.screen(), 11) != "C:\\QW\\QWFAREA.DAT"; waited += 50)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(screenRow(tmux.screen(), 11), "C:\\QW\\QWFAREA.DAT") << tmux.screen();
  tmux.keys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("Enter Path to Qwfiles.<x>"));
  shown = tmux.screenWithColours();
  EXPECT_EQ(screenRow(shown, 10),
            "\x1b[93mEnter Path to Qwfiles.<x>\x1b[97m [i.e.  C:\\QW\\DISPLAY\\] \x1b[93m(1-65 Characters):")
      << shown;
  EXPECT_EQ(screenRow(tmux.screen(), 11), "") << "the first answer is gone";
  tmux.type("C:\\QW\\DISPLAY\\");
  tmux.keys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("Include CD-ROM Areas? [Y/N]:"));
  EXPECT_EQ(screenRow(tmux.screenWithColours(), 10), "\x1b[91mInclude CD-ROM Areas? [Y/N]:");
  tmux.type("N");
  tmux.keys({"Enter"});
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(tmux.exitStatus(), 0);
  EXPECT_EQ(readFile(dir.path + "/NEW.CFG"), "C:\\QW\\QWFAREA.DAT\r\nC:\\QW\\DISPLAY\\\r\nN\r\n");
  EXPECT_NE(tmux.screen().find("All Done....Program Usage:  REZEVORI NEW.CFG"), std::string::npos)
      << tmux.screen();
}

TEST(EndToEndStartUp, NoTerminalIsRefused) {
  ScratchDir dir;
  std::string out = shellOutput(rezevoriBinary() + " </dev/null 2>&1; echo status=$?");
  EXPECT_NE(out.find("no terminal"), std::string::npos) << out;
  EXPECT_NE(out.find("status=1"), std::string::npos) << out;
}

TEST(EndToEndStartUp, SmallWindowWaitsUntilItIsLargeEnough) {
  ScratchDir dir;
  writeFile(dir.path + "/QWFAREA.DAT", areaRecord("Only Area", "C:\\FILES\\"));
  writeFile(dir.path + "/REZEVORI.CFG", "QWFAREA.DAT\r\nDISPLAY\\\r\nN\r\n");
  TmuxSession tmux(rezevoriBinary(), dir.path, {}, 60, 20);
  ASSERT_TRUE(tmux.waitForText("at least 80 columns by 25 rows")) << tmux.screen();
  tmux.keys({"Enter", "x"});  // input other than the notice's keys waits while the window is too small
  EXPECT_FALSE(tmux.waitForExit(400));
  tmux.resize(80, 25);
  ASSERT_TRUE(tmux.waitForText("1-001")) << tmux.screen();
  tmux.keys({"Escape"});
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(tmux.exitStatus(), 0);
}

TEST(EndToEndStartUp, UnknownEscapeSequencesAreNotEsc) {
  ScratchDir dir;
  std::string bytes;
  for (int n = 1; n <= 7; ++n) bytes += areaRecord("Area " + std::to_string(n), "C:\\FILES\\");
  writeFile(dir.path + "/QWFAREA.DAT", bytes);
  writeFile(dir.path + "/REZEVORI.CFG", "QWFAREA.DAT\r\nDISPLAY\\\r\nN\r\n");
  TmuxSession tmux(rezevoriBinary(), dir.path);
  ASSERT_TRUE(tmux.waitForText("1-007"));
  tmux.bytes("1b 5b 31 3b 35 41");  // Ctrl+Up
  tmux.bytes("1b 61");              // Alt+a
  tmux.bytes("1b 5b 32 34 3b 32 7e");  // Shift+F12
  EXPECT_FALSE(tmux.waitForExit(300)) << tmux.screen();
  tmux.bytes("1b 5b 34 7e");  // End as many terminals send it: the last page
  ASSERT_TRUE(tmux.waitForText("Area 7")) << tmux.screen();
  EXPECT_EQ(tmux.screen().find("Area 1 "), std::string::npos);
  tmux.keys({"Escape"});
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(tmux.exitStatus(), 0);
}

// The dialog stopped after each answer by the signals a sysop's session can
// send: Ctrl-C from outside, a closed terminal, a kill. The old file stays
// byte for byte, and nothing is left beside it.
TEST(EndToEndStartUp, ConfigurationDialogStoppedBeforeTheLastAnswer) {
  const std::string old = "C:\\OLD\\QWFAREA.DAT\r\nC:\\OLD\\DISPLAY\\\r\nY\r\n";
  struct Stage {
    const char* typed;     // sent, each followed by Enter
    const char* awaiting;  // the prompt then on the screen
  };
  const std::vector<Stage> stages = {{"y", "Enter Path to Qwfarea.dat"},
                                     {"C:\\NEW.DAT", "Enter Path to Qwfiles.<x>"},
                                     {"C:\\D\\", "Include CD-ROM Areas?"}};
  for (const char* signal : {"INT", "HUP", "KILL"}) {
    for (std::size_t upTo = 1; upTo <= stages.size(); ++upTo) {
      SCOPED_TRACE(std::string("SIG") + signal + " after answer " + std::to_string(upTo));
      ScratchDir dir;
      writeFile(dir.path + "/OLD.CFG", old);
      TmuxSession tmux("echo $$ > pid; exec " + rezevoriBinary() + " OLD.CFG c", dir.path);
      ASSERT_TRUE(tmux.waitForText("Do you wish to Overwrite it?")) << tmux.screen();
      for (std::size_t k = 0; k < upTo; ++k) {
        tmux.type(stages[k].typed);
        tmux.keys({"Enter"});
        ASSERT_TRUE(tmux.waitForText(stages[k].awaiting)) << tmux.screen();
      }
      std::string pid = readFile(dir.path + "/pid");
      ASSERT_FALSE(pid.empty());
      ASSERT_EQ(std::system(("kill -" + std::string(signal) + " " + pid).c_str()), 0);
      ASSERT_TRUE(tmux.waitForExit()) << tmux.screen();
      EXPECT_NE(tmux.exitStatus(), 0);
      EXPECT_EQ(readFile(dir.path + "/OLD.CFG"), old);
      std::vector<std::string> names;
      for (auto& e : std::filesystem::directory_iterator(dir.path)) names.push_back(e.path().filename().string());
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, (std::vector<std::string>{"OLD.CFG", "pid"}));
    }
  }
}
