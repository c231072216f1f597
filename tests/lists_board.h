// A small board for the export tests, built in a scratch directory that is
// drive C: and the working directory. Areas 1-3 are fixed (their lists are
// the golden files under tests/fixtures/lists/); area 4 has no listing;
// area 5 holds files dated relative to today.
#pragma once
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "tests/test_support.h"

#ifndef REZEVORI_SOURCE_DIR
#define REZEVORI_SOURCE_DIR "."
#endif

inline std::string listsFixture(const std::string& name) {
  return readFile(std::string(REZEVORI_SOURCE_DIR) + "/tests/fixtures/lists/" + name);
}

// mm-dd-yy of the day `daysAgo` days before today, in local time.
inline std::string listingDate(int daysAgo) {
  std::time_t t = std::time(nullptr) - static_cast<std::time_t>(daysAgo) * 86400;
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", local.tm_mon + 1, local.tm_mday, local.tm_year % 100);
  return text;
}

// An entry line in the board's columns: the description begins in column 34.
inline std::string entry(const char* name, const char* size, const std::string& date, const std::string& text) {
  char fixed[64];
  std::snprintf(fixed, sizeof fixed, "%-12s%9s  %s  ", name, size, date.c_str());
  return fixed + text;
}

struct ListsBoard {
  ScratchDir dir;
  std::string root;  // == dir.path
  ListsBoard() : root(dir.path) {
    for (const char* d : {"/QW/DISPLAY", "/FILES/GAMES", "/FILES/UTILS", "/CDROM", "/FILES/EMPTY", "/FILES/NEW"})
      std::filesystem::create_directories(root + d);
    writeFile(root + "/REZEVORI.CFG", "C:\\QW\\QWFAREA.DAT\r\nC:\\QW\\DISPLAY\\\r\nN\r\n");
    writeFile(root + "/QW/QWFAREA.DAT", areaRecord("Games", "C:\\FILES\\GAMES\\") +
                                            areaRecord("Utilit\x84ten & Tools", "C:\\FILES\\UTILS\\") +
                                            areaRecord("CD-ROM Shareware", "C:\\CDROM\\", 1) +
                                            areaRecord("Empty", "C:\\FILES\\EMPTY\\") +
                                            areaRecord("New uploads", "C:\\FILES\\NEW\\"));
    writeFile(root + "/FILES/GAMES/dozidod.avo",
              " Games of the board\r\n"
              "\r\n"
              "------------------------------------------------------------\r\n" +
              entry("QWFILES.BAK", "1,000", "01-01-94", "the board's own backup\r\n") +
              entry("GAME.ZIP", "123,456", "03-15-94", "A fun game\x02" "for everyone\x02Uploaded By: SYSOP\r\n") +
              entry("ART.ZIP", "2,048", "12-31-99", "\xC9\xCD\xCD\xBB Art \x1B[1mbold\x1B[0m  \r\n") +
              "\x02\xBA box \xBA\x02\xC8\xCD\xCD\xBC\r\n"
              "\x02 12 times downloaded\x02\xFE Downloads: 12 \xFE Last: 02-03-95\r\n" +
              entry("GONE.ARJ", "0,005", "01-01-00", "Not on the disk & <b>escaped</b> \"quoted\" \\ back\r\n"));
    writeFile(root + "/FILES/UTILS/dozidod.avo",
              entry("TOOLS.ZIP", "9,999", "07-04-01", "Tools\x01smile\x07" "bell\x7Fhouse\tTab\r\n") +
              entry("game.zip", "123,456", "03-15-94", "Same name as in Games\r\n") +
              entry("COPY.ZIP", "1,234,567", "02-02-02", "Same bytes as GAME.ZIP under another name\r\n") +
              "\x02Uploaded By: Joe Caller\x02 3 times downloaded\r\n");
    writeFile(root + "/QW/DISPLAY/qwfiles.3",
              entry("CDGAME.ZIP", "1,000,000", "05-05-95", "On the CD\r\n") +
              "\x1A" "NEVER.ZIP 1,000  01-01-90  after the end of the file\r\n");
    // On the disk: the same bytes twice under different names, and a file
    // of the same length with other bytes.
    writeFile(root + "/FILES/GAMES/GAME.ZIP", "PK the game's bytes");
    writeFile(root + "/FILES/UTILS/COPY.ZIP", "PK the game's bytes");
    writeFile(root + "/FILES/UTILS/game.zip", "PK another file....");
    writeFile(root + "/FILES/GAMES/ART.ZIP", "art");
    writeFile(root + "/FILES/UTILS/TOOLS.ZIP", "tools");
    writeFile(root + "/CDROM/CDGAME.ZIP", "on the cd");
    writeFile(root + "/FILES/NEW/dozidod.avo",
              entry("TODAY.ZIP", "0,100", listingDate(0), "Uploaded today\r\n") +
              entry("WEEK.ZIP", "0,200", listingDate(6), "Six days old\r\n") +
              entry("MONTH.ZIP", "0,300", listingDate(30), "A month old\r\n"));
  }
};

struct ExportRun {
  int status = -1;
  std::string out, err;
};

// The real binary as cron runs it: no terminal, output to files.
inline ExportRun runLists(const ListsBoard& board, const std::string& arguments) {
  std::string command = "cd " + shq(board.root) + " && REZEVORI_DRIVES=C=" + shq(board.root) + " " +
                        shq(rezevoriBinary()) + " " + arguments + " </dev/null >out.bin 2>err.txt; echo $?";
  ExportRun run;
  run.status = std::atoi(shellOutput(command).c_str());
  run.out = readFile(board.root + "/out.bin");
  run.err = readFile(board.root + "/err.txt");
  return run;
}
