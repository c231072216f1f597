// A small board for the single-file commands, in a scratch directory that
// is drive C: and the working directory: area 1 Games (C:\FILES\GAMES\),
// area 2 Utilities (C:\FILES\UTILS\), area 3 a CD-ROM area (C:\CDROM\,
// its listing in C:\QW\DISPLAY\). Files are dated 1994-03-15 at noon.
#pragma once
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/cp437.h"
#include "tests/test_support.h"

struct SingleBoard {
  ScratchDir dir;
  std::string root;
  SingleBoard() : root(dir.path) {
    for (const char* d : {"/QW/DISPLAY", "/FILES/GAMES", "/FILES/UTILS", "/CDROM"})
      std::filesystem::create_directories(root + d);
    writeFile(root + "/REZEVORI.CFG", "C:\\QW\\QWFAREA.DAT\r\nC:\\QW\\DISPLAY\\\r\nY\r\n");
    writeFile(root + "/QW/QWFAREA.DAT", areaRecord("Games", "C:\\FILES\\GAMES\\") +
                                            areaRecord("Utilities", "C:\\FILES\\UTILS\\") +
                                            areaRecord("CD-ROM", "C:\\CDROM\\", 1));
  }
  std::string games(const std::string& name = "") const { return root + "/FILES/GAMES/" + name; }
  std::string utils(const std::string& name = "") const { return root + "/FILES/UTILS/" + name; }
  // A file of the board dated 1994-03-15 12:00 local time.
  void file(const std::string& path, const std::string& bytes) const {
    writeFile(path, bytes);
    std::tm t{};
    t.tm_year = 94;
    t.tm_mon = 2;
    t.tm_mday = 15;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    utimbuf times{std::mktime(&t), std::mktime(&t)};
    utime(path.c_str(), &times);
  }
};

struct SingleRunOutput {
  int status = -1;
  std::string out, err;
};

// The real binary as cron runs it: no terminal, stdin from `input` (or /dev/null).
inline SingleRunOutput runSingle(const SingleBoard& board, const std::string& arguments, const std::string& input = "") {
  std::string in = "/dev/null";
  if (!input.empty()) {
    writeFile(board.root + "/in.txt", input);
    in = "in.txt";
  }
  std::string command = "cd " + shq(board.root) + " && LC_ALL=C REZEVORI_DRIVES=C=" + shq(board.root) + " " +
                        shq(rezevoriBinary()) + " " + arguments + " <" + in + " >out.txt 2>err.txt; echo $?";
  SingleRunOutput run;
  run.status = std::atoi(shellOutput(command).c_str());
  run.out = readFile(board.root + "/out.txt");
  run.err = readFile(board.root + "/err.txt");
  return run;
}

inline std::string withoutCr(const std::string& bytes) {
  std::string plain;
  for (char c : bytes)
    if (c != '\r') plain += c;
  return plain;
}

// A listing as a diff shows it: without CR, its bytes as UTF-8 glyphs.
inline std::string shownListing(const std::string& bytes) {
  std::string plain = withoutCr(bytes), shown;
  for (std::size_t at = 0; at < plain.size();) {
    std::size_t end = plain.find('\n', at);
    shown += cp437ToCharset(plain.substr(at, end == std::string::npos ? std::string::npos : end - at), Charset::Utf8);
    if (end == std::string::npos) break;
    shown += '\n';
    at = end + 1;
  }
  return shown;
}

// What patch makes of `old` as shown with `diff`.
inline std::string patchedListing(const SingleBoard& board, const std::string& old, const std::string& diff) {
  writeFile(board.root + "/old.txt", shownListing(old));
  writeFile(board.root + "/listing.diff", diff);
  std::string status = shellOutput("cd " + shq(board.root) +
                                   " && patch -f -s --fuzz=0 -o new.txt old.txt listing.diff >patch.log 2>&1; echo $?");
  if (status != "0\n") return "patch failed: " + readFile(board.root + "/patch.log");
  return readFile(board.root + "/new.txt");
}

// The diff part of a dry run's output: from its "--- " line to the line before the summary.
inline std::string diffOf(const std::string& out) {
  std::size_t start = out.find("--- ");
  if (start == std::string::npos) return "";
  std::size_t end = out.find("\narea ", start);
  return out.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}
