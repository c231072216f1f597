// A board for runs of the binary as cron starts them: area 1 "Games" in
// C:\FILES\, area 2 a CD-ROM area on drive D.
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/test_support.h"

struct CronBoard {
  ScratchDir dir;
  std::string root = dir.path;
  std::string drives = "C=" + dir.path;
  // Area 1 "Games" in C:\FILES\ with `entries` entries, the first `present`
  // of them on the disk; area 2 a CD-ROM area on drive D.
  void make(int entries, int present) {
    namespace fs = std::filesystem;
    fs::create_directories(root + "/FILES");
    fs::create_directories(root + "/QW/DISPLAY");
    std::string listing = " Games of the board\r\n";
    for (int i = 0; i < entries; ++i) {
      std::string name = "FILE" + std::to_string(i) + ".TXT";
      listing += name + "  1 01-01-90  Text number " + std::to_string(i) + "\r\n";
      if (i < present) writeFile(root + "/FILES/" + name, "text");
    }
    writeFile(root + "/FILES/DOZIDOD.AVO", listing);
    writeFile(root + "/QW/DISPLAY/QWFILES.2", "DISC.ZIP  1 01-01-90  On the disc\r\n");
    writeFile(root + "/QW/QWFAREA.DAT", areaRecord("Games", "C:\\FILES\\") + areaRecord("Disc", "D:\\DISC\\", 1));
    writeFile(root + "/REZEVORI.CFG", "C:\\QW\\QWFAREA.DAT\r\nC:\\QW\\DISPLAY\\\r\nY\r\n");
  }
  std::string listing() const { return readFile(root + "/FILES/DOZIDOD.AVO"); }
  // The binary's status; its standard output and error in `out`.
  int run(const std::string& options, std::string& out, const std::string& env = "", const std::string& as = "") const {
    std::string file = root + "/out.txt";
    std::string command = "cd " + shq(root) + " && " + as + " env REZEVORI_DRIVES=" + shq(drives) + " " + env + " " +
                          shq(rezevoriBinary()) + " " + options + " >" + shq(file) + " 2>&1 </dev/null";
    int raw = std::system(command.c_str());
    out = readFile(file);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
};
