/*
 * Checks that ANSI art becomes plain description rows of at most 44 columns, first from bytes and
 * then through the binary. The early tests draw art with ansiDescriptionText and compare its rows,
 * or load the bytes and look at the description buffer. The last one packs FILE_ID.ANS into
 * several kinds of archive on a small board, runs a batch over it and reads the rewritten listing,
 * where a DIZ or SDI text in the same archive goes before the art.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "description/ansi_description.h"
#include "description/buffer.h"
#include "description/description_load.h"
#include "tests/filelist_board.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {
using Lines = std::vector<std::string>;

// Each row, the last one too, has to end in CR LF, since end + 2 steps over that pair: in
// "ab\r\ncd\r\n" the first end is 2 and the next row starts at 4.
Lines rowsOf(const std::string& text) {
  Lines rows;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    rows.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return rows;
}

Lines drawn(const std::string& art) { return rowsOf(ansiDescriptionText(art, 44)); }

std::string sauce() {
  // A SAUCE record is 128 bytes long: 7 + 97 + 1 make 105 here, and 23 zero bytes fill the rest.
  std::string record = "SAUCE00" + std::string(97, ' ') + std::string(1, '\0');
  return record + std::string(128 - record.size(), '\0');
}
}  // namespace

TEST(AnsiDescription, DrawnAsTheConsoleWould) {
  // In the moves case x lands in column 4, y in column 6, and three steps back from 7 put w over
  // the x. In the grid case a move of 99 stops at column 44: the e of edge fits there, dge goes on
  // below, and z then replaces the e.
  struct Case {
    const char* what;
    std::string art;
    Lines rows;
  } cases[] = {
      {"plain lines", "First\r\nSecond\r\n", {"First", "Second"}},
      {"colours are no text", "\x1B[1;33mBright\x1B[0m \x1B[44mblue\r\n", {"Bright blue"}},
      {"black on black is not seen", "seen \x1B[30mhidden\x1B[37m seen\r\n", {"seen        seen"}},
      {"cursor placed", "\x1B[2;5Hat five\x1B[1;1Htop", {"top", "    at five"}},
      {"moves forward, up and back", "\x1B[3Cx\r\n\x1B[A\x1B[5Cy\x1B[3Dw", {"   w y"}},
      {"saved and restored", "ab\x1B[scd\r\nef\x1B[uX", {"abXd", "ef"}},
      {"a line past 44 goes on below", std::string(50, 'w') + "\r\n", {std::string(44, 'w'), std::string(6, 'w')}},
      {"44 and a line end leave no empty row", std::string(44, 'q') + "\r\nnext", {std::string(44, 'q'), "next"}},
      {"empty rows dropped, trailing blanks cut", "a   \r\n\r\n\r\n  b  \r\n", {"a", "  b"}},
      {"a line feed alone begins its line", "one\ntwo\n", {"one", "two"}},
      {"tab to the next stop", "a\tb", {"a       b"}},
      {"clear the screen", "gone\x1B[2Jkept", {"kept"}},
      {"erase to the end of the line", "keep this\x1B[5D\x1B[K", {"keep"}},
      {"the cursor stays on the grid", "\x1B[99Cedge\x1B[1;99Hz", {std::string(43, ' ') + "z", "dge"}},
      {"after Ctrl-Z nothing", "shown\r\n\x1A" "not shown\r\n", {"shown"}},
      {"SAUCE after Ctrl-Z", "art\r\n\x1A" + sauce(), {"art"}},
      {"SAUCE without Ctrl-Z", "art\r\n" + sauce(), {"art"}},
      {"a sequence cut by the end", "text\x1B[1;3", {"text"}},
  };
  for (const Case& c : cases) EXPECT_EQ(drawn(c.art), c.rows) << c.what;
}

// Wrapped must keep the rows of a drawing just as LineByLine does: the short lines are not joined,
// and the five columns the cursor skips stay as blanks.
TEST(AnsiDescription, LoadedIntoTheBufferInEveryFormat) {
  std::string art = "\x1B[1;1H\x1B[1;36m\xDA\xC4\xC4\xBF\x1B[0m Tool\r\n\x1B[5C\x1B[33mfor sysops\r\n";
  for (DescriptionFormat format : {LineByLine, Wrapped}) {
    freshProgram();
    loadDescriptionBytes(art, format, true);
    EXPECT_STREQ(description.DescriptionBuffer[0], "\xDA\xC4\xC4\xBF Tool");
    EXPECT_STREQ(description.DescriptionBuffer[1], "     for sysops");
    EXPECT_STREQ(description.DescriptionBuffer[2], "");
  }
}

// Apart from one known screen at the end, only rules that hold for any drawing are checked: rows
// of 1 to 44 bytes, no blank at their end, no escape byte or SAUCE record in the text.
TEST(AnsiDescription, RealAnsiScreens) {
  std::string real = realDataDir();
  if (!fs::exists(real + "/ansi")) GTEST_SKIP() << "no real data at " << real;
  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(real + "/ansi"))
    if (e.path().extension() == ".ans" || e.path().extension() == ".ANS") files.push_back(e.path());
  files.push_back(real + "/diz/loose/ml-aslu_file_id.ans");
  for (const fs::path& file : files) {
    std::string bytes = readFile(file.string());
    Lines rows = drawn(bytes);
    EXPECT_FALSE(rows.empty()) << file;
    for (const std::string& row : rows) {
      EXPECT_LE(row.size(), 44u) << file;
      EXPECT_FALSE(row.empty()) << file;
      EXPECT_NE(row.back(), ' ') << file;
      for (char c : row) EXPECT_NE(c, '\x1B') << file << ": " << row;
      EXPECT_EQ(row.find("SAUCE00"), std::string::npos) << file;
    }
  }
  Lines aslu = drawn(readFile(real + "/diz/loose/ml-aslu_file_id.ans"));
  std::string all;
  for (const std::string& row : aslu) all += row + "\n";
  EXPECT_NE(all.find("|   Y   |"), std::string::npos) << all;
}

namespace {
// The board lies one level below the scratch directory, so staged members and out.txt stay out of
// it. scratch must be declared before root, whose initializer reads its path.
struct AnsBoard {
  ScratchDir scratch;
  std::string root = scratch.path + "/board";
  AnsBoard() {
    fs::create_directories(root + "/QW");
    fs::create_directories(root + "/FILES");
    writeFile(root + "/REZEVORI.CFG", "C:\\QW\\QWFAREA.DAT\r\nC:\\QW\\DISPLAY\\\r\nY\r\n");
    writeFile(root + "/QW/QWFAREA.DAT", areaRecord("Art", "C:\\FILES\\"));
  }
  // C:\FILES\<name> made by `archiver` ("zip -q -X", "arj a -y", "tar cf")
  // from the members, in their order.
  void archive(const std::string& archiver, const std::string& name,
               const std::vector<std::pair<std::string, std::string>>& members) {
    std::string stage = scratch.path + "/stage-" + name, list;
    fs::create_directories(stage);
    for (const auto& [member, bytes] : members) {
      writeFile(stage + "/" + member, bytes);
      list += " " + shq(member);
    }
    // Run from inside the stage, so that the archiver is given bare member names; the archive
    // itself then needs its full path.
    std::string command = "cd " + shq(stage) + " && " + archiver + " " + shq(root + "/FILES/" + name) + list + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  std::string batch() {
    std::string out = scratch.path + "/out.txt";
    std::string command = "cd " + shq(root) + " && REZEVORI_DRIVES=C=" + shq(root) + " " + shq(rezevoriBinary()) +
                          " --batch 1 --quiet >" + shq(out) + " 2>&1 </dev/null";
    int raw = std::system(command.c_str());
    // An ASSERT would not compile in a function that returns a value, so a failed run is noted and
    // its output still returned.
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << readFile(out);
    return readFile(out);
  }
};
}  // namespace

TEST(AnsiDescription, TakenFromArchivesWhenThereIsNoOther) {
  const std::string ans = "\x1B[1;32mGreen tool\x1B[0m\r\n\x1B[2Cby the group\r\n";
  AnsBoard b;
  b.archive("zip -q -X", "ONLYANS.ZIP", {{"FILE_ID.ANS", ans}});
  b.archive("zip -q -X", "BOTH.ZIP", {{"FILE_ID.ANS", ans}, {"FILE_ID.DIZ", "The plain words\r\n"}});
  b.archive("zip -q -X", "SDIANS.ZIP", {{"file_id.ans", ans}, {"DESC.SDI", "The SDI words\r\n"}});
  b.archive("arj a -y", "ONLYANS.ARJ", {{"FILE_ID.ANS", ans}});
  b.archive("tar cf", "ONLYANS.TAR", {{"FILE_ID.ANS", ans}});
  // 7-Zip goes to the reader program, whose answer says it is the ANSI form
  b.archive("7zz a -bd -y", "ONLYANS.7Z", {{"FILE_ID.ANS", ans}});
  // Every entry starts out described as old, and the word must be gone afterwards, so an archive
  // that was not read shows up.
  writeFile(b.root + "/FILES/DOZIDOD.AVO",
            "ONLYANS.ZIP  1  01-01-90  old\r\nBOTH.ZIP  1  01-01-90  old\r\nSDIANS.ZIP  1  01-01-90  old\r\n"
            "ONLYANS.ARJ  1  01-01-90  old\r\nONLYANS.TAR  1  01-01-90  old\r\nONLYANS.7Z  1  01-01-90  old\r\n");
  std::string report = b.batch();
  std::string listing = readFile(b.root + "/FILES/DOZIDOD.AVO");
  for (const char* name : {"ONLYANS.ZIP", "ONLYANS.ARJ", "ONLYANS.TAR", "ONLYANS.7Z"}) {
    std::size_t at = listing.find(name);
    ASSERT_NE(at, std::string::npos) << name << "\n" << listing;
    std::string line = listing.substr(at, listing.find("\r\n", at) - at);
    // Both drawn rows share one listing line, joined by the byte 2; the two blanks after it come
    // from the cursor move in the art.
    EXPECT_NE(line.find("  Green tool\x02  by the group"), std::string::npos) << line;
  }
  EXPECT_NE(listing.find("  The plain words\r\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("  The SDI words\r\n"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("old"), std::string::npos) << listing << report;
  for (auto& e : fs::directory_iterator(b.root)) EXPECT_NE(e.path().extension(), ".ans") << e.path();
}
