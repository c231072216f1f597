#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/test_support.h"

namespace fs = std::filesystem;

// The terminal goes away in the middle of a long pass (the sysop's window
// closed, the connection lost): the program gets its hang-up and leaves the
// listing whole.

namespace {
// Whether the process has ended (a zombie nobody reaps has too).
bool ended(const std::string& pid) {
  if (kill(std::atoi(pid.c_str()), 0) != 0) return true;
  std::string stat = readFile("/proc/" + pid + "/stat");
  std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}
}  // namespace

TEST(EndToEndHangUp, ClosedTerminalLeavesTheListingWhole) {
  ScratchDir dir;
  const std::string files = dir.path + "/FILES/";
  fs::create_directories(files);
  writeFile(dir.path + "/QWFAREA.DAT", areaRecord("Missing Files", "C:\\FILES\\"));
  writeFile(dir.path + "/REZEVORI.CFG", "C:\\QWFAREA.DAT\r\nC:\\DISPLAY\\\r\nY\r\n");
  std::string entries;
  for (int i = 0; i < 300000; ++i) entries += "M" + std::to_string(i) + ".ZIP  1 2 3\r\n\x02" "m\r\n";
  const std::string old = " top\r\n" + entries + " bottom\r\n";
  writeFile(files + "dozidod.avo", old);

  const std::string pidFile = dir.path + "/pid";
  std::string pid;
  {
    TmuxSession tmux("echo $$ > " + pidFile + "; exec " + rezevoriBinary(), dir.path,
                     {"REZEVORI_DRIVES=C=" + dir.path});
    ASSERT_TRUE(tmux.waitForText("Help On Keys", 10000)) << tmux.screen();
    tmux.type("1");
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.waitForText("Automatically Remove Files", 10000)) << tmux.screen();
    tmux.type("y");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pid = readFile(pidFile);
    ASSERT_FALSE(pid.empty());
    ASSERT_FALSE(ended(pid)) << "the pass ended before the terminal went away";
  }  // the tmux server goes, and the terminal with it
  for (int waited = 0; waited < 30000 && !ended(pid); waited += 50)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(ended(pid)) << "the program outlived its terminal";

  EXPECT_EQ(readFile(files + "qwfiles.bak"), old);
  std::string now = readFile(files + "dozidod.avo");
  ASSERT_EQ(now.substr(0, 6), " top\r\n");
  std::string rest = now.substr(6);
  // Some entries were removed before the hang-up; the rest is as it was.
  ASSERT_GT(rest.size(), std::string(" bottom\r\n").size()) << "the pass ended before the hang-up";
  EXPECT_LT(rest.size(), entries.size());
  EXPECT_EQ(rest[0], 'M');
  EXPECT_EQ(old.substr(old.size() - rest.size()), rest);
  for (auto& e : fs::directory_iterator(files))
    EXPECT_TRUE(e.path().filename() == "dozidod.avo" || e.path().filename() == "qwfiles.bak" ||
                e.path().filename() == ".rezevori.lock")
        << e.path();
}
