#include <gtest/gtest.h>

#include "tests/filelist_board.h"

// A FILE_ID.DIZ or DESC.SDI left in the working directory by an earlier run
// (a crash, a kill) describes no file of this pass: it is deleted before the
// first entry, so the first file that has no description keeps its entry.

TEST(AreaPass, StaleDescriptionFilesAreNotTakenForTheFirstFile) {
  struct Case {
    const char* stale;  // as the earlier run left it
    const char* first;  // the first listed file, without a description of its own
  } cases[] = {
      {"FILE_ID.DIZ", "README.TXT"},
      {"desc.sdi", "README.TXT"},
      {"File_Id.Diz", "README.TXT"},
      {"FILE_ID.DIZ", "EMPTY.ZIP"},  // unzip runs and finds nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stale) + " before " + c.first);
    Board board;
    board.file(c.first, "no description in here");
    writeFile(c.stale, "Stale text of another archive\r\n");
    const std::string old = std::string(c.first) + "  1 2 3\r\n\x02 its own old description\r\n";
    writeFile(board.listing(), old);
    int status = 0;
    // Taken for the file, the stale text would open the editor, which waits.
    ASSERT_NO_THROW(status = runPass());
    EXPECT_EQ(status, -1);
    EXPECT_EQ(readFile(board.listing()), old) << "the entry is kept unchanged";
    EXPECT_FALSE(fileExists(c.stale));
  }
}
