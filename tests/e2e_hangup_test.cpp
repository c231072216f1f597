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
  // The terminal goes while the unpacker of the entry after the missing ones runs.
  const std::string bin = dir.path + "/bin", started = dir.path + "/started";
  const std::string stall = stallingArchive(files, bin, started);
  if (stall.empty()) GTEST_SKIP() << "arj is not installed";
  const std::string before = missingEntries(0, 2000), after = missingEntries(2000, 4000);
  const std::string rest = stall + after + " bottom\r\n";
  const std::string old = " top\r\n" + before + rest;
  writeFile(files + "dozidod.avo", old);

  const std::string pidFile = dir.path + "/pid";
  std::string pid;
  {
    TmuxSession tmux("echo $$ > " + pidFile + "; exec " + rezevoriBinary(), dir.path,
                     {"REZEVORI_DRIVES=C=" + dir.path, "PATH=" + bin + ":" + std::getenv("PATH")});
    ASSERT_TRUE(tmux.waitForText("Help On Keys", 10000)) << tmux.screen();
    tmux.type("1");
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.waitForText("Automatically Remove Files", 10000)) << tmux.screen();
    tmux.type("y");
    ASSERT_TRUE(waitForFile(started, 30000)) << tmux.screen();
    pid = readFile(pidFile);
    ASSERT_FALSE(pid.empty());
    ASSERT_FALSE(ended(pid)) << "the pass ended before the terminal went away";
  }  // the tmux server goes, and the terminal with it
  for (int waited = 0; waited < 30000 && !ended(pid); waited += 50)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(ended(pid)) << "the program outlived its terminal";

  EXPECT_EQ(readFile(files + "qwfiles.bak"), old);
  // The entries removed before the hang-up are gone; the rest is as it was.
  EXPECT_EQ(readFile(files + "dozidod.avo"), " top\r\n" + rest);
  for (auto& e : fs::directory_iterator(files))
    EXPECT_TRUE(e.path().filename() == "dozidod.avo" || e.path().filename() == "qwfiles.bak" ||
                e.path().filename() == ".rezevori.lock" || e.path().filename() == "STALL.ARJ")
        << e.path();
}
