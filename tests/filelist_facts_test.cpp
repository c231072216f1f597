/*
 * Gives files a known length and date, has computeFileFacts look them up by download path and
 * listed name, and compares the size text and date it leaves in the current pass. That result is
 * shared state which the next call overwrites, so it is checked right after each call. The Board
 * comes first in each test because it supplies the directory.
 */
#include <gtest/gtest.h>
#include <sys/time.h>

#include <ctime>

#include "tests/filelist_board.h"

// Size text and date of the listed file.

namespace {
// Sets the modification time to noon local time, far enough from midnight that an hour of daylight
// saving cannot move the day. With tm_isdst at -1, mktime works out itself whether it applies.
void stampFile(const std::string& path, int year, int month, int day) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  struct timeval times[2];
  times[0].tv_sec = times[1].tv_sec = std::mktime(&t);
  times[0].tv_usec = times[1].tv_usec = 0;
  ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// Joins the facts into one string such as "123,456 03-15-94", so one comparison covers size,
// month, day and year.
std::string factsText() {
  const FileFacts& f = stepPass().entry.file.facts;
  char text[64];
  std::snprintf(text, sizeof text, "%s %02u-%02u-%s", f.sizeText, f.month, f.day, f.yearText);
  return text;
}

std::string todayText(const char* size) {
  std::time_t now = std::time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  char text[64];
  // The year keeps two digits: 2003 % 100 is 3, printed as 03.
  std::snprintf(text, sizeof text, "%s %02d-%02d-%02d", size, t.tm_mon + 1, t.tm_mday, (t.tm_year + 1900) % 100);
  return text;
}
}  // namespace

TEST(FileFacts, SizeAndDateOfListedFiles) {
  Board board;
  // game.zip is looked up as GAME.ZIP, so letter case on disk must not matter. Lengths 999 and
  // 1000 lie on either side of the first real thousands group, and January 1, 1980 is the earliest
  // date FAT can hold.
  struct Case {
    const char* onDisk;
    std::size_t length;
    int year, month, day;
    const char* asListed;
    const char* facts;
  } cases[] = {
      {"EMPTY.TXT", 0, 2001, 7, 4, "EMPTY.TXT", "0,000 07-04-01"},
      {"game.zip", 123456, 1994, 3, 15, "GAME.ZIP", "123,456 03-15-94"},
      {"Y2K.ZIP", 999, 2000, 12, 31, "Y2K.ZIP", "0,999 12-31-00"},
      {"K.ZIP", 1000, 1980, 1, 1, "K.ZIP", "1,000 01-01-80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.onDisk);
    board.file(c.onDisk, std::string(c.length, 'z'));
    stampFile(board.files + c.onDisk, c.year, c.month, c.day);
    computeFileFacts(chosenArea().downloadPath, c.asListed, stepPass().entry.file);
    EXPECT_EQ(factsText(), c.facts);
  }

  // Without a date stamp the FAT form can hold, and for a missing file, the
  // date is today's.
  board.file("OLD.TXT", "12345");
  // 1975 lies before the FAT range, so only the date falls back to today; the length of 5 is still
  // reported.
  stampFile(board.files + "OLD.TXT", 1975, 5, 5);
  computeFileFacts(chosenArea().downloadPath, "OLD.TXT", stepPass().entry.file);
  EXPECT_EQ(factsText(), todayText("0,005"));
  computeFileFacts(chosenArea().downloadPath, "NOWHERE.ZIP", stepPass().entry.file);
  EXPECT_EQ(factsText(), todayText("0,000"));
}

TEST(FileFacts, LengthsPastTwoGigabytes) {
  Board board;
  std::string path = board.files + "HUGE.ISO";
  writeFile(path, "");
  // 2147483648 is one more than a signed 32-bit number can hold. Extending an empty file gives it
  // that length without writing the data.
  ASSERT_EQ(truncate(path.c_str(), 2147483648LL), 0) << "sparse file";
  stampFile(path, 2003, 1, 2);
  computeFileFacts(chosenArea().downloadPath, "huge.iso", stepPass().entry.file);
  EXPECT_STREQ(stepPass().entry.file.facts.sizeText, "2,147,483,648");

  setDescription({{0, "Image"}});
  openListingFiles("");
  // The size text takes 13 columns here, and the entry must carry it uncut.
  writeEntry(stepPass(), "huge.iso", stepPass().entry.file.facts, description.DescriptionBuffer, ExtraInfo{});
  EXPECT_EQ(newListingBytes(), "HUGE.ISO    2,147,483,648  01-02-03  Image\r\n");
  closeListingFiles(stepPass());
}

TEST(FileFacts, FileThatCannotBeOpened) {
  Board board;
  board.file("LOCKED.ZIP", std::string(4321, 'l'));
  stampFile(board.files + "LOCKED.ZIP", 1996, 6, 1);
  ASSERT_EQ(chmod((board.files + "LOCKED.ZIP").c_str(), 0), 0);
  // Permission bits only stop an unprivileged user: the check runs as one.
  int status = inChild(
      [] {
        // The variable's value starts with C=, so skipping two characters leaves the directory.
        FILE* f = std::fopen((std::string(getenv("REZEVORI_DRIVES") + 2) + "/FILES/LOCKED.ZIP").c_str(), "rb");
        if (f) return 3;  // the file could be opened after all: nothing tested
        computeFileFacts(chosenArea().downloadPath, "LOCKED.ZIP", stepPass().entry.file);
        // 0 is the only result the test accepts, so a file that could be opened fails it instead
        // of passing unnoticed.
        return factsText() == "4,321 06-01-96" ? 0 : 1;
      },
      true, board.dir.path);
  EXPECT_EQ(status, 0) << "the length and date come from the directory entry";
}
