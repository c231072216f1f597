#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/filelist_board.h"

// The configuration dialog writing over a file that is there: nothing of the
// old file changes until the last answer is in, and then it is replaced
// whole, keeping what the sysop set up around it.

namespace fs = std::filesystem;

namespace {
const std::string OldText = "C:\\OLD\\QWFAREA.DAT\r\nC:\\OLD\\DISPLAY\\\r\nY\r\n";
const std::string NewText = "C:\\NEW.DAT\r\nC:\\D\\\r\nN\r\n";
const std::string Answers = "y\rC:\\NEW.DAT\rC:\\D\\\rN\r";  // overwrite, then the three answers

std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  for (auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

ino_t inodeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}
}  // namespace

TEST(ConfigurationDialog, InterruptedBeforeTheLastAnswerLeavesTheFile) {
  struct Case {
    const char* what;
    std::string typed;
  } cases[] = {
      {"at the overwrite question", ""},
      {"after the overwrite answer", "y\r"},
      {"after the first answer", "y\rC:\\NEW.DAT\r"},
      {"after the second answer", "y\rC:\\NEW.DAT\rC:\\D\\\r"},
      {"the third typed, not entered", "y\rC:\\NEW.DAT\rC:\\D\\\rN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    writeFile("OLD.CFG", OldText);
    ASSERT_EQ(chmod("OLD.CFG", 0640), 0);
    freshProgram();
    scriptText(c.typed);
    EXPECT_THROW(runWith({"OLD.CFG", "c"}), ScriptExhausted);
    EXPECT_EQ(readFile("OLD.CFG"), OldText);
    EXPECT_EQ(modeOf("OLD.CFG"), 0640u);
    EXPECT_EQ(namesIn(dir.path), std::set<std::string>{"OLD.CFG"});
  }
  // A file that was not there is not there after an interrupted dialog.
  for (const std::string typed : {"", "C:\\NEW.DAT\r", "C:\\NEW.DAT\rC:\\D\\\r"}) {
    ScratchDir dir;
    freshProgram();
    scriptText(typed);
    EXPECT_THROW(runWith({"NEW.CFG", "c"}), ScriptExhausted);
    EXPECT_TRUE(namesIn(dir.path).empty()) << typed;
  }
}

// The terminal is raw: Ctrl-C arrives as a key, and at any question it ends
// the dialog with nothing written.
TEST(ConfigurationDialog, CtrlCAtAnyQuestionEndsItWithNothingWritten) {
  for (const std::string typed : {"\x03", "y\r\x03", "y\rC:\\NE\x03", "y\rC:\\NEW.DAT\rC:\\D\\\r\x03"}) {
    SCOPED_TRACE(typed);
    ScratchDir dir;
    writeFile("OLD.CFG", OldText);
    freshProgram();
    scriptText(typed);
    EXPECT_EQ(runWith({"OLD.CFG", "c"}), 1);
    EXPECT_EQ(readFile("OLD.CFG"), OldText);
    EXPECT_EQ(console.closingText, "OLD.CFG: ended by Ctrl-C; nothing written.");
    EXPECT_EQ(namesIn(dir.path), std::set<std::string>{"OLD.CFG"});
  }
  ScratchDir dir;
  freshProgram();
  scriptText("C:\\NEW.DAT\r\x03");
  EXPECT_EQ(runWith({"NEW.CFG", "c"}), 1);
  EXPECT_TRUE(namesIn(dir.path).empty());
}

TEST(ConfigurationDialog, ReplacesTheFileWhole) {
  {
    // Renamed over: the mode stays (and the owner, where the run may give
    // it back), no temporary is left.
    ScratchDir dir;
    writeFile("OLD.CFG", OldText + "a longer old file than the new one\r\n");
    ASSERT_EQ(chmod("OLD.CFG", 0604), 0);
    const bool root = geteuid() == 0;
    if (root) {
      ASSERT_EQ(chown("OLD.CFG", 65534, 65534), 0);
    }
    ino_t before = inodeOf("OLD.CFG");
    freshProgram();
    scriptText(Answers);
    EXPECT_EQ(runWith({"OLD.CFG", "c"}), 0);
    EXPECT_EQ(readFile("OLD.CFG"), NewText);
    EXPECT_EQ(modeOf("OLD.CFG"), 0604u);
    EXPECT_NE(inodeOf("OLD.CFG"), before) << "a new file took the old one's place";
    struct stat st {};
    ASSERT_EQ(stat("OLD.CFG", &st), 0);
    if (root) {
      EXPECT_EQ(st.st_uid, 65534u);
    }
    EXPECT_EQ(namesIn(dir.path), std::set<std::string>{"OLD.CFG"});
  }
  {
    // A symbolic link stays a link; the file it names gets the text.
    ScratchDir dir;
    fs::create_directory("real");
    writeFile("real/BOARD.CFG", OldText);
    ASSERT_EQ(chmod("real/BOARD.CFG", 0600), 0);
    fs::create_symlink("real/BOARD.CFG", "LINK.CFG");
    freshProgram();
    scriptText(Answers);
    EXPECT_EQ(runWith({"LINK.CFG", "c"}), 0);
    EXPECT_TRUE(fs::is_symlink("LINK.CFG"));
    EXPECT_EQ(readFile("real/BOARD.CFG"), NewText);
    EXPECT_EQ(modeOf("real/BOARD.CFG"), 0600u);
    EXPECT_EQ(namesIn(dir.path + "/real"), std::set<std::string>{"BOARD.CFG"});
  }
  {
    // Hard links: written in place, so that every name sees the new text.
    ScratchDir dir;
    writeFile("OLD.CFG", OldText);
    fs::create_hard_link("OLD.CFG", "OTHER.CFG");
    ino_t before = inodeOf("OLD.CFG");
    freshProgram();
    scriptText(Answers);
    EXPECT_EQ(runWith({"OLD.CFG", "c"}), 0);
    EXPECT_EQ(readFile("OLD.CFG"), NewText);
    EXPECT_EQ(readFile("OTHER.CFG"), NewText);
    EXPECT_EQ(inodeOf("OLD.CFG"), before);
  }
}

TEST(ConfigurationDialog, DirectoryWithoutRoomForATemporaryIsWrittenInPlace) {
  ScratchDir dir;
  fs::create_directory("locked");
  writeFile("locked/OLD.CFG", OldText + "a longer old file than the new one\r\n");
  ASSERT_EQ(chmod("locked/OLD.CFG", 0644), 0);
  ino_t before = inodeOf("locked/OLD.CFG");
  ASSERT_EQ(chmod(dir.path.c_str(), 0711), 0);  // the user below may pass through
  // The user who runs the dialog owns the file but may not add names beside it.
  int status = inChild(
      [] {
        if (chmod("locked", 0555) != 0) return 3;
        if (access("locked", W_OK) == 0) return 4;  // permission bits do not count here
        freshProgram();
        scriptText(Answers);
        return runWith({"locked/OLD.CFG", "c"});
      },
      true, dir.path + "/locked");
  if (status == 4) GTEST_SKIP() << "the directory stays writable for this user";
  ASSERT_EQ(status, 0);
  EXPECT_EQ(readFile("locked/OLD.CFG"), NewText);
  EXPECT_EQ(inodeOf("locked/OLD.CFG"), before);
  EXPECT_EQ(namesIn(dir.path + "/locked"), std::set<std::string>{"OLD.CFG"});
}
