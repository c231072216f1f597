#include <gtest/gtest.h>

#include <string>

#include "app/board_open.h"
#include "areas/area_file.h"
#include "tests/test_support.h"

// Every command opens the board through one function; each reports a failed
// opening in its own words from the value it returns.
TEST(BoardOpen, FailuresNameTheFileAndTheReason) {
  const Charset utf8 = Charset::Utf8;
  struct Case {
    const char* config;       // REZEVORI.CFG's bytes; nullptr for no file
    const char* opened;       // the name handed to openBoard
    BoardOpening::Failure failure;
    std::string path;
    std::string line;         // openFailureLine without a charset
    std::string shownLine;    // and with UTF-8
  } cases[] = {
      {nullptr, "NONE.CFG", BoardOpening::ConfigurationFailed, "NONE.CFG",
       "rezevori: Error Opening NONE.CFG!: NONE.CFG: No such file or directory\n",
       "rezevori: Error Opening NONE.CFG!: NONE.CFG: No such file or directory\n"},
      {"", "REZEVORI.CFG", BoardOpening::AreaFileFailed, "",
       "rezevori: Error Opening !: the configuration's first line (the area database) is empty\n",
       "rezevori: Error Opening !: the configuration's first line (the area database) is empty\n"},
      // the area database's name is the board's bytes: shown as glyphs in UTF-8
      {"\x81" "AREAS.DAT\r\nDISPLAY\\\r\nN\r\n", "REZEVORI.CFG", BoardOpening::AreaFileFailed, "\x81" "AREAS.DAT",
       "", "rezevori: Error Opening \xC3\xBC" "AREAS.DAT!: "},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    freshProgram();
    if (c.config) writeFile("REZEVORI.CFG", c.config);
    BoardOpening opening = openBoard(c.opened);
    EXPECT_EQ(opening.failure, c.failure) << c.opened;
    EXPECT_EQ(opening.path, c.path);
    EXPECT_FALSE(opening.reason.empty());
    if (!c.line.empty()) {
      EXPECT_EQ(openFailureLine(opening), c.line);
    }
    std::string shown = openFailureLine(opening, &utf8);
    EXPECT_EQ(shown.substr(0, c.shownLine.size()), c.shownLine);
    EXPECT_EQ(shown.back(), '\n');
  }
}

TEST(BoardOpen, OpenedBoardHasItsAreasCounted) {
  ScratchDir dir;
  freshProgram();
  writeFile("REZEVORI.CFG", "AREAS.DAT\r\nDISPLAY\\\r\nN\r\n");
  writeFile("AREAS.DAT", areaRecord("ONE", "C:\\ONE\\") + areaRecord("TWO", "C:\\TWO\\") + std::string(100, 'x'));
  BoardOpening opening = openBoard("REZEVORI.CFG");
  EXPECT_EQ(opening.failure, BoardOpening::Opened);
  EXPECT_TRUE(opening.path.empty());
  EXPECT_EQ(areas.AreaCount, 2);  // a trailing piece short of a record is no area
  closeAreaFile();
}
