#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/console.h"
#include "description/buffer.h"
#include "description/extract.h"
#include "fullscreen/description_screen.h"
#include "filelist/pass_state.h"
#include "tests/step_pass.h"
#include "filelist/pass.h"
#include "platform/headless.h"
#include "platform/signals.h"
#include "platform/spawn.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {
using Members = std::vector<std::pair<std::string, std::string>>;
using Lines = std::vector<std::string>;

// A scratch board: drive C is the scratch directory, the archives lie in
// C:\FILES\, and the program works in <scratch>/work, so that "../" from the
// working directory is still inside the scratch directory.
struct Board {
  ScratchDir scratch;
  std::string files, work;
  int staged = 0;
  Board() {
    freshProgram();
    setAttribute(0x3F);
    clearScreen();
    files = scratch.path + "/FILES";
    work = scratch.path + "/work";
    fs::create_directories(files);
    fs::create_directories(work);
    fs::current_path(work);
    setenv("REZEVORI_DRIVES", ("C=" + scratch.path).c_str(), 1);
  }
  ~Board() { unsetenv("REZEVORI_DRIVES"); }

  // Makes C:\FILES\<name> with zip or arj from the members, in their order.
  // Member paths may hold folders and "../"; options go to the archiver.
  void archive(const std::string& name, const Members& members, const std::string& options = "") {
    std::string stage = scratch.path + "/stage" + std::to_string(++staged) + "/in/here";
    fs::create_directories(stage);
    std::string list;
    for (const auto& [path, bytes] : members) {
      fs::path file = fs::path(stage) / path;
      fs::create_directories(file.parent_path());
      writeFile(file.string(), bytes);
      list += ' ';
      list += shq(path);
    }
    bool arj = name.size() > 4 && (name.substr(name.size() - 4) == ".ARJ" || name.substr(name.size() - 4) == ".arj");
    std::string command = "cd " + shq(stage) + " && " +
                          (arj ? "arj a " + options + " " : "zip -q " + options + " ") +
                          shq(files + "/" + name) + list + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
};

// The file the area pass hands over: its listed name in the download directory.
void fileInHand(const std::string& name, const std::string& downloadPath = "C:\\FILES\\") {
  std::snprintf(description.fileName, sizeof description.fileName, "%s", name.c_str());
  std::memset(description.archiveExtension, 0, sizeof description.archiveExtension);
  if (auto dot = name.find('.'); dot != std::string::npos)
    std::snprintf(description.archiveExtension, sizeof description.archiveExtension, "%s", name.c_str() + dot);
  std::snprintf(stepPass().entry.ArchivePath, sizeof stepPass().entry.ArchivePath, "%s%s", downloadPath.c_str(), name.c_str());
}

std::string trimmed(std::string s) { return s.substr(0, s.find_last_not_of(' ') + 1); }
std::string messageText() { return trimmed(rowText(22, 6, 74)); }

// The buffer's lines up to the last one that holds text.
Lines bufferLines() {
  Lines lines;
  for (int n = 0; n < DescriptionLines; ++n) lines.emplace_back(description.DescriptionBuffer[n]);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::vector<std::string> workEntries() {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
  return names;
}

Lines loaded(const std::string& bytes, DescriptionFormat format) {
  freshProgram();
  FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  loadDescription(f, format);
  std::fclose(f);
  return bufferLines();
}

std::string digits(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}

const char* Searching = "Searching For FILE_ID.DIZ or DESC.SDI";
const char* Found = "FOUND Description file..attempting to Extract Data!!!";
}  // namespace

TEST(DescriptionLoading, LineByLine) {
  std::string lines120;
  for (int i = 1; i <= 120; ++i) lines120 += 'L' + std::to_string(i) + "\r\n";
  Lines first100;
  for (int i = 1; i <= 100; ++i) first100.push_back('L' + std::to_string(i));
  std::string s300 = digits(300);
  struct Case {
    std::string file;
    Lines expected;
  } cases[] = {
      {"ABC\r\nDEF\r\n", {"ABC", "DEF"}},
      {"ONE\r\nTWO\x1aTHREE\r\n", {"ONE", "TWO"}},  // Ctrl-Z ends the file
      {"ONE\r\n\x1a\r\nTWO\r\n", {"ONE"}},
      {"ONE\r\nLAST", {"ONE", "LAST"}},  // no final line end
      {"A\nB\n", {"A", "B"}},
      {"A\rB\r\n", {"AB"}},  // every carriage return is dropped
      {"AB\0CD\r\nEF"s, {"AB", "EF"}},  // a NUL byte ends the line's text
      {"\r\nTEXT\r\n", {"", "TEXT"}},  // the first line empty: line 0 empty
      {std::string(44, 'x') + "\r\n", {std::string(44, 'x')}},
      {digits(60) + "\r\n", {digits(44)}},
      // 256 characters per read: the rest of the line is a line of its own
      {s300 + "\r\nNEXT\r\n", {s300.substr(0, 44), s300.substr(256), "NEXT"}},
      {digits(256) + "\r\nNEXT\r\n", {digits(44), "", "NEXT"}},
      {lines120, first100},
      {"", {}},
  };
  for (auto& c : cases) {
    EXPECT_EQ(loaded(c.file, LineByLine), c.expected) << c.file.substr(0, 80);
    for (int n = 0; n < DescriptionLines; ++n) ASSERT_EQ(description.DescriptionBuffer[n][44], 0);
  }
}

TEST(DescriptionLoading, Joined) {
  std::string s43 = digits(43), s44 = digits(44), s100 = digits(100);
  std::string lines120;
  for (int i = 0; i < 120; ++i) lines120 += std::string(43, static_cast<char>('A' + i % 26)) + "\r\n";
  Lines expected120;
  for (int i = 0; i < 100; ++i) expected120.push_back(std::string(43, static_cast<char>('A' + i % 26)) + " ");
  struct Case {
    std::string file;
    Lines expected;
  } cases[] = {
      {"ABC\r\nDEF\r\n", {"ABC DEF "}},
      {s43 + "\r\n", {s43 + " "}},  // the blank for the line end takes the 44th cell
      {s44 + "\r\n", {s44.substr(0, 43), s44.substr(43) + " "}},
      {s100, {s100.substr(0, 43), s100.substr(43, 43), s100.substr(86) + " "}},
      {"A\r\n\r\nB\r\n", {"A  B "}},  // an empty line adds one more blank
      {"AB\x1a" "CD\r\n", {"AB "}},
      {"AB\rC\nD", {"ABC D "}},
      {std::string(42, 'q') + "\r\nZ\r\n", {std::string(42, 'q') + " ", "Z "}},
      {lines120, expected120},
      {"", {}},
  };
  for (auto& c : cases) {
    EXPECT_EQ(loaded(c.file, Joined), c.expected) << c.file.substr(0, 80);
    for (int n = 0; n < DescriptionLines; ++n) ASSERT_EQ(description.DescriptionBuffer[n][44], 0);
  }
  // a stream longer than a hundred lines stops filling at line 99
  Lines long_ = loaded(std::string(6000, 'z'), Joined);
  ASSERT_EQ(long_.size(), 100u);
  EXPECT_EQ(long_[99].size(), 43u);
}

TEST(DescriptionExtraction, ArchivesOfEveryKind) {
  const std::string diz = "THE GAME v1.0\r\nA fine game.\r\n", sdi = "From DESC.SDI\r\n";
  const Lines gameLines{"THE GAME v1.0", "A fine game."}, sdiLines{"From DESC.SDI"};
  struct Case {
    std::string name;
    Members members;
    std::string options;
    Lines expected;
  } cases[] = {
      {"DEFLATE.ZIP", {{"FILE_ID.DIZ", diz}, {"GAME.EXE", std::string(5000, 'g')}}, "", gameLines},
      {"STORED.ZIP", {{"FILE_ID.DIZ", diz}}, "-0", gameLines},
      {"LOWER.ZIP", {{"file_id.diz", diz}}, "", gameLines},
      {"MIXED.ZIP", {{"File_id.diz", diz}}, "", gameLines},
      {"SDI.ZIP", {{"DESC.SDI", sdi}}, "", sdiLines},
      {"BOTH.ZIP", {{"DESC.SDI", sdi}, {"FILE_ID.DIZ", diz}}, "", gameLines},
      {"NEITHER.ZIP", {{"README.TXT", diz}}, "", {}},
      // a folder's copy is asked for only when none lies at the top
      // a description in a folder describes something else, not the archive
      {"FOLDER.ZIP", {{"DOCS/FILE_ID.DIZ", diz}}, "", {}},
      {"TOPFIRST.ZIP", {{"DOCS/FILE_ID.DIZ", sdi}, {"FILE_ID.DIZ", diz}}, "", gameLines},
      {"ARJDIZ.ARJ", {{"FILE_ID.DIZ", diz}, {"GAME.EXE", std::string(5000, 'g')}}, "", gameLines},
      {"ARJLOWER.ARJ", {{"file_id.diz", diz}}, "", gameLines},
      {"ARJSDI.ARJ", {{"DESC.SDI", sdi}}, "", sdiLines},
      {"ARJBOTH.ARJ", {{"DESC.SDI", sdi}, {"FILE_ID.DIZ", diz}}, "", gameLines},
      {"ARJNONE.ARJ", {{"README.TXT", diz}}, "", {}},
      // in an ARJ too, a description in a folder describes something else
      {"ARJDIR.ARJ", {{"DOCS/FILE_ID.DIZ", diz}}, "", {}},
      {"ARJTOP1.ARJ", {{"DOCS/FILE_ID.DIZ", sdi}, {"FILE_ID.DIZ", diz}}, "", gameLines},
      {"ARJTOP2.ARJ", {{"FILE_ID.DIZ", diz}, {"DOCS/FILE_ID.DIZ", sdi}}, "", gameLines},
      {"ARJDIRSDI.ARJ", {{"DOCS/FILE_ID.DIZ", diz}, {"DESC.SDI", sdi}}, "", sdiLines},
  };
  for (auto& c : cases) {
    Board board;
    board.archive(c.name, c.members, c.options);
    fileInHand(c.name);
    extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
    EXPECT_EQ(bufferLines(), c.expected) << c.name;
    EXPECT_EQ(messageText(), c.expected.empty() ? Searching : Found) << c.name;
    EXPECT_EQ(headless.updates, 1) << c.name;  // the search message shows while the unpacker runs
    EXPECT_TRUE(workEntries().empty()) << c.name << ": " << workEntries().front();
    for (int row = 16; row <= 20; ++row) {
      std::string line = row - 16 < static_cast<int>(c.expected.size()) ? c.expected[row - 16] : "";
      EXPECT_EQ(trimmed(rowText(row, 35, 78)), line) << c.name << " row " << row;
    }
    EXPECT_EQ(cellAttribute(35, 16), 0x5F);
    EXPECT_EQ(cursorColumn(), 35);
    EXPECT_EQ(cursorRow(), 16);
  }
}

TEST(DescriptionExtraction, DamagedAndMisnamedArchivesGiveNothing) {
  Board board;
  board.archive("GOOD.ZIP", {{"FILE_ID.DIZ", "GOOD\r\n"}});
  std::string good = readFile(board.files + "/GOOD.ZIP");
  writeFile(board.files + "/CUT.ZIP", good.substr(0, good.size() / 2));
  writeFile(board.files + "/JUNK.ZIP", std::string(3000, '\x55'));
  writeFile(board.files + "/EMPTY.ARJ", "");
  fs::copy_file(board.files + "/GOOD.ZIP", board.files + "/ZIPPED.ARJ");  // a ZIP under an ARJ name
  for (const char* name : {"CUT.ZIP", "JUNK.ZIP", "EMPTY.ARJ", "ZIPPED.ARJ"}) {
    freshProgram();
    fileInHand(name);
    extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
    EXPECT_TRUE(bufferLines().empty()) << name;
    EXPECT_EQ(messageText(), Searching) << name;
    EXPECT_TRUE(workEntries().empty()) << name;
  }
}

TEST(DescriptionExtraction, OnlyZipAndArjRunAnUnpacker) {
  Board board;
  board.archive("GAME.ZIP", {{"FILE_ID.DIZ", "IN THE ZIP\r\n"}});
  // names whose extension is not exactly .ZIP or .ARJ are not archives
  for (const char* name : {"GAME.TXT", "GAME", "GAME.ZIP.BAK"}) {
    fs::copy_file(board.files + "/GAME.ZIP", board.files + "/" + name);
    freshProgram();
    moveCursor(6, 22);
    writeText("old message");
    fileInHand(name);
    extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
    EXPECT_TRUE(bufferLines().empty()) << name;
    EXPECT_EQ(messageText(), "") << name;  // not even the search message
    EXPECT_EQ(headless.updates, 0) << name;
  }
  // a description file lying in the working directory is taken all the same
  writeFile("DESC.SDI", "LEFT LYING\r\n");
  freshProgram();
  fileInHand("GAME.TXT");
  extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
  EXPECT_EQ(bufferLines(), Lines{"LEFT LYING"});
  EXPECT_EQ(messageText(), Found);
  EXPECT_TRUE(workEntries().empty());
}

TEST(DescriptionExtraction, DescriptionFilesInAnySpellingAreDeleted) {
  Board board;
  writeFile("File_Id.Diz", "MIXED CASE\r\n");
  writeFile("desc.SDI", "SDI\r\n");
  fileInHand("NOTE.TXT");
  extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
  EXPECT_EQ(bufferLines(), Lines{"MIXED CASE"});
  EXPECT_TRUE(workEntries().empty());

  // F3 in the editor loads the same archive again in the other format
  board.archive("TWO.ZIP", {{"FILE_ID.DIZ", "ABC\r\nDEF\r\n"}});
  fileInHand("TWO.ZIP");
  description.descriptionFormat = Joined;
  extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
  EXPECT_EQ(bufferLines(), Lines{"ABC DEF "});
  description.descriptionFormat = LineByLine;
  extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
  EXPECT_EQ(bufferLines(), (Lines{"ABC", "DEF"}));
}

TEST(DescriptionExtraction, LinksAreNotDescriptionFiles) {
  Board board;
  writeFile(board.scratch.path + "/secret.txt", "SECRET\r\n");
  fs::create_symlink("../secret.txt", "FILE_ID.DIZ");
  fileInHand("NOTE.TXT");
  extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
  EXPECT_TRUE(bufferLines().empty());
  EXPECT_EQ(messageText(), "");

  // a regular DESC.SDI beside the link is the one loaded; the link goes too
  // (a fresh run: once cleaned, the working directory is not read again)
  fs::create_symlink("../secret.txt", "FILE_ID.DIZ");
  writeFile("DESC.SDI", "REAL\r\n");
  freshProgram();
  fileInHand("NOTE.TXT");
  extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
  EXPECT_EQ(bufferLines(), Lines{"REAL"});
  EXPECT_TRUE(workEntries().empty());
  EXPECT_EQ(readFile(board.scratch.path + "/secret.txt"), "SECRET\r\n");

  // a directory of that name is no description file either
  fs::create_directory("file_id.diz");
  freshProgram();
  fileInHand("NOTE.TXT");
  extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
  EXPECT_TRUE(bufferLines().empty());
}

TEST(DescriptionExtraction, ArchivesCannotReachOutsideTheWorkingDirectory) {
  Board board;
  const std::string outside = board.scratch.path + "/outside";
  fs::create_directories(outside);
  // stored paths climbing out, and an absolute one
  board.archive("UP.ZIP", {{"../FILE_ID.DIZ", "CLIMBED\r\n"}});
  board.archive("UP.ARJ", {{"../FILE_ID.DIZ", "CLIMBED\r\n"}}, "-jf");
  board.archive("ABS.ARJ", {{outside + "/FILE_ID.DIZ", "ABSOLUTE\r\n"}}, "-jf");
  fs::remove(outside + "/FILE_ID.DIZ");
  fs::copy_file(std::string(REZEVORI_SOURCE_DIR) + "/tests/fixtures/description/absolute.zip",
                board.files + "/ABS.ZIP");
  const std::string absoluteMember = "/tmp/rezevori-absolute-member";  // the path stored in ABS.ZIP
  bool madeAbsolute = fs::create_directories(absoluteMember);
  // a link to a file outside, then a regular member of the same name
  writeFile(board.scratch.path + "/outside.txt", "UNTOUCHED\r\n");
  fs::copy_file(std::string(REZEVORI_SOURCE_DIR) + "/tests/fixtures/description/link_then_file.zip",
                board.files + "/LINKFILE.ZIP");
  // a link made by zip --symlinks
  {
    std::string stage = board.scratch.path + "/linkstage";
    fs::create_directories(stage);
    fs::create_symlink("../outside.txt", stage + "/FILE_ID.DIZ");
    std::string command = "cd " + shq(stage) + " && zip -q --symlinks " + shq(board.files + "/LINK.ZIP") +
                          " FILE_ID.DIZ >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  struct Case {
    const char* name;
    Lines expected;  // what may be loaded: only what lies in the working directory
  } cases[] = {
      {"UP.ZIP", {}},  // not at the top of the archive: never taken
      {"ABS.ZIP", {}},
      {"UP.ARJ", {}},  // stored with a path: not at the top either
      {"ABS.ARJ", {}},
      {"LINKFILE.ZIP", {"WRITTEN THROUGH THE LINK"}},
      {"LINK.ZIP", {}},
  };
  for (auto& c : cases) {
    freshProgram();
    fileInHand(c.name);
    extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
    EXPECT_EQ(bufferLines(), c.expected) << c.name;
    EXPECT_FALSE(fs::exists(board.scratch.path + "/FILE_ID.DIZ")) << c.name;
    EXPECT_FALSE(fs::exists(outside + "/FILE_ID.DIZ")) << c.name;
    EXPECT_FALSE(fs::exists(absoluteMember + "/FILE_ID.DIZ")) << c.name;
    EXPECT_EQ(readFile(board.scratch.path + "/outside.txt"), "UNTOUCHED\r\n") << c.name;
    // nothing is left in the working directory, a link least of all
    EXPECT_TRUE(workEntries().empty()) << c.name << ": " << workEntries().front();
  }
  if (madeAbsolute) fs::remove_all(absoluteMember);
}

namespace {
// Fake unzip and arj first on PATH: each records its arguments, one per line,
// and makes no file.
struct FakeUnpackers {
  std::string record, oldPath;
  explicit FakeUnpackers(const std::string& dir) {
    std::string bin = dir + "/fakebin";
    fs::create_directories(bin);
    record = dir + "/unpacker-ran.txt";
    for (const char* tool : {"unzip", "arj"}) {
      std::string script = bin + "/" + tool;
      writeFile(script, "#!/bin/sh\necho " + std::string(tool) + " >> " + shq(record) +
                            "\nfor a in \"$@\"; do echo \"$a\" >> " + shq(record) + "; done\n");
      fs::permissions(script, fs::perms::owner_all);
    }
    oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  }
  ~FakeUnpackers() { setenv("PATH", oldPath.c_str(), 1); }
  std::string ran() { return fs::exists(record) ? readFile(record) : ""; }
};
}  // namespace

TEST(DescriptionExtraction, NamesThatCouldChangeTheCommandRunNothing) {
  Board board;
  FakeUnpackers fake(board.scratch.path);
  const char* names[] = {"A;B.ZIP", "*.ZIP",   "A?.ZIP",  "A\"B.ZIP", "A'B.ZIP", "A`B.ZIP", "A|B.ZIP",
                         "A>B.ZIP", "A<B.ZIP", "A&B.ZIP", "A:B.ZIP",  "A\\B.ZIP", "A/B.ZIP", "A%B.ZIP",
                         "A^B.ZIP", "A[1].ZIP", "A,B.ZIP", "A=B.ZIP", "A\tB.ZIP", "*.ARJ",  "A;B.ARJ",
                         "A\"B.ARJ"};
  for (const char* name : names) {
    freshProgram();
    writeFile("DESC.SDI", "STILL SEARCHED\r\n");
    fileInHand(name);
    extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
    EXPECT_EQ(fake.ran(), "") << name;
    // the search of the working directory goes on as for any file
    EXPECT_EQ(bufferLines(), Lines{"STILL SEARCHED"}) << name;
  }
  EXPECT_FALSE(nameSafeToUnpack(""));
  EXPECT_TRUE(nameSafeToUnpack("ED-D101A.ZIP"));
  EXPECT_TRUE(nameSafeToUnpack("\x81" "BER.ZIP"));  // code page 437 letters are fine

  // the check is on the listed name, not on the download path around it
  freshProgram();
  fs::create_directories(board.files + "/SUB DIR");
  writeFile(board.files + "/SUB DIR/GAME.ZIP", "x");
  fileInHand("GAME.ZIP", "C:\\FILES\\SUB DIR\\");
  extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
  const std::string run = "unzip\n-o\n-C\n-j\n-qq\n" + board.files + "/SUB DIR/GAME.ZIP\n";
  // nothing came out, and the names are not asked for again in folders
  EXPECT_EQ(fake.ran(), run + "file_id.diz\ndesc.sdi\nfile_id.ans\n");
}

TEST(DescriptionExtraction, ArchiveNamesStartingWithADashAreNoOptions) {
  Board board;
  {
    // arj is asked for the member its headers show, by its stored name
    board.archive("-X.ARJ", {{"FILE_ID.DIZ", "DASHED\r\n"}});
    fs::rename(board.files + "/-X.ARJ", "-X.ARJ");
    FakeUnpackers fake(board.scratch.path);
    fileInHand("-X.ARJ", "");  // a download path of nothing: the working directory
    extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
    EXPECT_EQ(fake.ran(), "arj\ne\n-y\n-p\n./-X.ARJ\nFILE_ID.DIZ\n");
    fs::remove("-X.ARJ");
  }
  // the real unzip takes such a path as the archive
  board.archive("-X.ZIP", {{"FILE_ID.DIZ", "DASHED\r\n"}});
  fs::rename(board.files + "/-X.ZIP", "-X.ZIP");
  freshProgram();
  fileInHand("-X.ZIP", "");
  extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
  EXPECT_EQ(bufferLines(), Lines{"DASHED"});
  EXPECT_EQ(workEntries(), std::vector<std::string>{"-X.ZIP"});
}

TEST(DescriptionExtraction, MissingUnpackerIsAnArchiveWithoutDescription) {
  Board board;
  // bzip2 is a method only unzip reads; text that compresses, or zip stores it
  std::string text;
  for (int k = 0; k < 20; ++k) text += "NEVER SEEN\r\n";
  board.archive("GAME.ZIP", {{"FILE_ID.DIZ", text}}, "-Z bzip2");
  std::string oldPath = std::getenv("PATH");
  setenv("PATH", (board.scratch.path + "/nothing-here").c_str(), 1);
  fileInHand("GAME.ZIP");
  extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_TRUE(bufferLines().empty());
  EXPECT_EQ(messageText(), Searching);
}

TEST(DescriptionExtraction, UnopenableFileGivesThePlaceholder) {
  Board board;
  // Root opens any file; the check runs in a child that gives up root.
  fs::permissions(board.scratch.path, fs::perms::all);
  fs::permissions(board.work, fs::perms::all);
  writeFile("FILE_ID.DIZ", "LOCKED\r\n");
  fs::permissions("FILE_ID.DIZ", fs::perms::none);
  struct Run {
    Lines lines;
    std::string message;
    bool fileLeft;
    std::string row16;
  };
  auto runExtraction = [&]() {
    fileInHand("NOTE.TXT");
    extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
    return Run{bufferLines(), messageText(), fs::exists("FILE_ID.DIZ"), trimmed(rowText(16, 35, 78))};
  };
  auto check = [](const Run& run) {
    return run.lines == Lines{"File_id.diz Or Desc.sdi Could Not Be Found"} &&
           run.message == "Error Opening File_id.diz or Desc.sdi" && !run.fileLeft &&
           run.row16 == "File_id.diz Or Desc.sdi Could Not Be Found";
  };
  if (geteuid() != 0) {
    EXPECT_TRUE(check(runExtraction()));
  } else {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
      _exit(check(runExtraction()) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

namespace {
const std::string RealData = realDataDir();

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// The member the tool must load, as pulled out by hand into diz/extracted
// ("ARCHIVE!MEMBER"): FILE_ID.DIZ, else DESC.SDI, at the top of the archive
// only (copies from a folder have "_" for "/" and never match).
std::string extractedMember(const std::string& archive) {
  for (const std::string member : {"FILE_ID.DIZ", "DESC.SDI"})
    for (auto& e : fs::directory_iterator(RealData + "/diz/extracted")) {
      std::string name = e.path().filename().string();
      auto bang = name.find('!');
      if (bang == std::string::npos || name.substr(0, bang) != archive) continue;
      if (upper(name.substr(bang + 1)) == member) return e.path().string();
    }
  return {};
}

Lines loadedFile(const std::string& path, DescriptionFormat format) {
  FILE* f = std::fopen(path.c_str(), "rb");
  clearDescription();
  loadDescription(f, format);
  std::fclose(f);
  return bufferLines();
}
}  // namespace

TEST(DescriptionRealData, EveryArchiveGivesWhatItHolds) {
  const std::vector<std::string> folders{"zip/pkzip1x", "zip/pkzip2x", "zip/mixed", "arj", "fileareas/walnut_STARLET",
                                         "fileareas/walnut_JSAGE_ZNODE3_LATEST"};
  std::vector<std::string> needed = folders;
  needed.push_back("diz/extracted");
  if (std::string missing = missingRealData(needed); !missing.empty()) GTEST_SKIP() << missing;
  std::vector<fs::path> archives;
  for (const std::string& dir : folders)
    for (auto& e : fs::directory_iterator(RealData + "/" + dir)) {
      std::string ext = upper(e.path().extension().string());
      if (ext == ".ZIP" || ext == ".ARJ") archives.push_back(e.path());
    }
  std::sort(archives.begin(), archives.end());
  ASSERT_GE(archives.size(), 20u);
  int withDescription = 0;
  for (const fs::path& archive : archives) {
    std::string folder = archive.parent_path().string().substr(RealData.size() + 1);
    for (char& c : folder)
      if (c == '/') c = '\\';
    std::string name = upper(archive.filename().string());
    for (DescriptionFormat format : {LineByLine, Joined}) {
      ScratchDir work;
      freshProgram();
      setenv("REZEVORI_DRIVES", ("R=" + RealData).c_str(), 1);
      description.descriptionFormat = format;
      fileInHand(name, "R:\\" + folder + "\\");
      extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
      unsetenv("REZEVORI_DRIVES");
      Lines got = bufferLines();
      std::string member = extractedMember(archive.filename().string());
      // "&" is refused in a listed name; X00V200.ARJ is a ZIP that arj cannot read
      bool unpackable = nameSafeToUnpack(name.c_str()) && name != "X00V200.ARJ";
      Lines expected = unpackable && !member.empty() ? loadedFile(member, format) : Lines{};
      EXPECT_EQ(got, expected) << archive << " format " << format;
      EXPECT_TRUE(workEntries().empty()) << archive;
      for (int n = 0; n < DescriptionLines; ++n) ASSERT_EQ(description.DescriptionBuffer[n][44], 0);
      if (format == LineByLine && !got.empty()) ++withDescription;
    }
  }
  EXPECT_GE(withDescription, 15);
}

TEST(DescriptionRealData, LooseDescriptionFilesLoadInBothFormats) {
  if (std::string missing = missingRealData({"diz/loose", "diz/extracted"}); !missing.empty()) GTEST_SKIP() << missing;
  std::vector<fs::path> files;
  for (const char* dir : {"diz/loose", "diz/extracted"})
    for (auto& e : fs::directory_iterator(RealData + "/" + dir)) files.push_back(e.path());
  for (const fs::path& file : files)
    for (DescriptionFormat format : {LineByLine, Joined}) {
      ScratchDir work;
      freshProgram();
      fs::copy_file(file, "file_id.diz");
      description.descriptionFormat = format;
      fileInHand("NOTE.TXT");
      extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
      EXPECT_TRUE(workEntries().empty()) << file;
      EXPECT_EQ(description.DescriptionBuffer[100][0], 0) << file;
      for (int n = 0; n < DescriptionLines; ++n) ASSERT_EQ(description.DescriptionBuffer[n][44], 0) << file;
      if (format == Joined) {  // every joined line but the last is cut at 43 or 44 cells
        Lines lines = bufferLines();
        for (std::size_t n = 0; n + 1 < lines.size(); ++n) EXPECT_GE(lines[n].size(), 43u) << file << " line " << n;
      }
    }
}

TEST(DescriptionLoading, TerminalControlsNeverReachTheBuffer) {
  const std::string esc = "\x1b";
  struct Case {
    std::string file;
    Lines lineByLine, joined;
  } cases[] = {
      {esc + "[2J" + esc + "[1;33mCOOL" + esc + "[0m GAME\r\n", {"COOL GAME"}, {"COOL GAME "}},
      {esc + "]0;owned\x07TITLE\r\n", {"TITLE"}, {"TITLE "}},
      {esc + "]52;c;ZXZpbA==" + esc + "\\CLIP\r\n", {"CLIP"}, {"CLIP "}},
      // the old key-redefining bomb: no ESC survives, only harmless text
      {esc + "[0;68;\"\"p" + "KEYS\r\n", {"KEYS"}, {"KEYS "}},
      {"A" + esc + "cB\r\n", {"AB"}, {"AB "}},  // a lone ESC takes the byte after it
      {"TAB\tBEL\x07SEP\x02" "DEL\x7f" "END\r\n", {"TAB BEL SEP DEL END"}, {"TAB BEL SEP DEL END "}},
      // an unfinished sequence stops at the line end; the next line stands
      {"X" + esc + "]title\r\nNEXT\r\n", {"X", "NEXT"}, {"X NEXT "}},
      {"X" + esc + "[12\r\nNEXT\r\n", {"X", "NEXT"}, {"X NEXT "}},
      {"\xb0\xb1\xdb \x81" "ber\r\n", {"\xb0\xb1\xdb \x81" "ber"}, {"\xb0\xb1\xdb \x81" "ber "}},  // glyphs stay
  };
  for (auto& c : cases) {
    EXPECT_EQ(loaded(c.file, LineByLine), c.lineByLine) << c.file;
    EXPECT_EQ(loaded(c.file, Joined), c.joined) << c.file;
  }
}

namespace {
// One program first on PATH, a shell script with this body.
struct FakeProgram {
  std::string oldPath;
  FakeProgram(const std::string& dir, const std::string& name, const std::string& body) {
    std::string bin = dir + "/fakebin-" + name;
    fs::create_directories(bin);
    writeFile(bin + "/" + name, "#!/bin/sh\n" + body + "\n");
    fs::permissions(bin + "/" + name, fs::perms::owner_all);
    oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  }
  ~FakeProgram() { setenv("PATH", oldPath.c_str(), 1); }
};
}  // namespace

TEST(DescriptionExtraction, UnpackersAreKeptOnAShortLeash) {
  Board board;
  // a deflate bomb: 40 MB of text in a small archive
  board.archive("BOMB.ZIP", {{"FILE_ID.DIZ", std::string(40 << 20, 'A')}});
  ASSERT_LT(fs::file_size(board.files + "/BOMB.ZIP"), 1u << 20);
  freshProgram();
  fileInHand("BOMB.ZIP");
  extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
  EXPECT_EQ(bufferLines(), Lines{});
  EXPECT_TRUE(workEntries().empty());

  {  // an unpacker that would write 2 GB is stopped at the limit
    FakeProgram fake(board.scratch.path, "unzip", "head -c 2000000000 /dev/zero > FILE_ID.DIZ");
    freshProgram();
    fileInHand("BOMB.ZIP");
    auto start = std::chrono::steady_clock::now();
    extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(bufferLines(), Lines{});
    EXPECT_TRUE(workEntries().empty());
  }

  // an unpacker that runs too long is killed
  RunLimits limits;
  limits.seconds = 1;
  auto start = std::chrono::steady_clock::now();
  RunResult run = runLimited({"sleep", "30"}, limits);
  EXPECT_EQ(run.end, RunEnd::OverLimit);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(runLimited({"no-such-unpacker-here"}).end, RunEnd::NotStarted);
  EXPECT_EQ(runLimited({"sh", "-c", "exit 3"}).exitStatus, 3);
}

TEST(DescriptionExtraction, StopSignalKillsARunningUnpacker) {
  Board board;
  writeFile(board.files + "/SLOW.ZIP", "x");
  const std::string marker = board.scratch.path + "/still-running", sleepers = board.scratch.path + "/sleepers";
  FakeProgram fake(board.scratch.path, "unzip",
                   "echo made > FILE_ID.DIZ; sleep 30 & echo $! > " + shq(sleepers) + "; wait; echo late > " + shq(marker));
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    installStopSignals();
    freshProgram();
    fileInHand("SLOW.ZIP");
    int status = 20;
    try {
      extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
    } catch (const ProgramEnd& end) {
      status = end.status;
    }
    _exit(status == 1 && workEntries().empty() ? 0 : 21);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto start = std::chrono::steady_clock::now();
  kill(child, SIGTERM);
  int raw = 0;
  waitpid(child, &raw, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0) << "ends with status 1, the working directory clean";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(marker)) << "the unpacker was killed";
  EXPECT_TRUE(fileExists(sleepers));
  EXPECT_TRUE(processesEnded(sleepers, "sleep")) << "and what it started with it";
}

TEST(DescriptionExtraction, LinkMemberIsRemovedAfterTheEntry) {
  Board board;
  std::string stage = board.scratch.path + "/linkstage";
  fs::create_directories(stage);
  fs::create_symlink("/etc/passwd", stage + "/FILE_ID.DIZ");
  std::string command = "cd " + shq(stage) + " && zip -q --symlinks " + shq(board.files + "/LINK.ZIP") +
                        " FILE_ID.DIZ >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  freshProgram();
  fileInHand("LINK.ZIP");
  extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
  EXPECT_EQ(bufferLines(), Lines{});
  std::error_code ec;
  EXPECT_FALSE(fs::exists(fs::symlink_status("FILE_ID.DIZ", ec))) << "the link stays behind";
  EXPECT_TRUE(workEntries().empty());
}

// unzip that finds the disk full leaves the member cut short and ends with
// status 50: what it left is no description, and the run failed.
TEST(DescriptionExtraction, AFileLeftByAFailedUnzipIsNotTaken) {
  Board board;
  // bzip2, which the program hands to unzip
  std::string words;
  for (int i = 0; i < 20; ++i) words += "A whole description\r\n";
  board.archive("FULL.ZIP", {{"FILE_ID.DIZ", words}}, "-Z bzip2");
  FakeProgram fake(board.scratch.path, "unzip", "printf 'A who' > FILE_ID.DIZ; exit 50");
  const std::string privateDir = board.scratch.path + "/private";
  fs::create_directories(privateDir);
  for (const std::string& dir : {privateDir, std::string()}) {
    DescriptionSource source = descriptionSource(".ZIP", "FULL.ZIP", board.files + "/FULL.ZIP");
    FetchedDescription fetched = fetchDescription(source, dir);
    EXPECT_EQ(fetched.kind, FetchedDescription::Nothing) << dir;
    EXPECT_EQ(fetched.bytes, "") << dir;
    EXPECT_EQ(fetched.outcome, ExtractionOutcome::UnpackerFailed) << dir;
    EXPECT_TRUE(outcomeIsFailure(fetched.outcome));
  }
  EXPECT_TRUE(fs::is_empty(privateDir));
  EXPECT_TRUE(workEntries().empty());
}

// What an earlier run met is not this one's: a shortage it was told of, or
// a file its emptying of the private directory could not remove.
TEST(DescriptionExtraction, AnEarlierRunsShortageOrFileIsNotThisRunsOwn) {
  Board board;
  board.archive("GAME.ZIP", {{"FILE_ID.DIZ", "IN THE ZIP\r\n"}});
  std::string words;  // long enough to be compressed: bzip2, which the program hands to unzip
  for (int i = 0; i < 20; ++i) words += "A whole description\r\n";
  board.archive("BZIP.ZIP", {{"FILE_ID.DIZ", words}}, "-Z bzip2");
  FakeProgram fake(board.scratch.path, "unzip", "exit 0");  // runs well and leaves nothing
  const std::string privateDir = board.scratch.path + "/private";
  fs::create_directories(privateDir);

  noteShortage(EMFILE);
  FetchedDescription read = fetchDescription(descriptionSource(".ZIP", "GAME.ZIP", board.files + "/GAME.ZIP"), privateDir);
  EXPECT_EQ(read.outcome, ExtractionOutcome::Description);
  EXPECT_EQ(read.bytes, "IN THE ZIP\r\n");
  EXPECT_EQ(lastStartShortage(), 0) << "a read that met no shortage is not tried again";

  writeFile(privateDir + "/FILE_ID.DIZ", "AN EARLIER ARCHIVE'S WORDS\r\n");
  FetchedDescription run = fetchDescription(descriptionSource(".ZIP", "BZIP.ZIP", board.files + "/BZIP.ZIP"), privateDir);
  EXPECT_EQ(run.kind, FetchedDescription::Nothing) << run.bytes;
  EXPECT_EQ(run.outcome, ExtractionOutcome::NoDescription);
  EXPECT_TRUE(fs::is_empty(privateDir));
}

// Taking the description of the file in hand is a value: the screen, its
// updates and the buffer stay as they were; only the screen's side draws.
TEST(DescriptionExtraction, TheFileInHandIsFetchedWithoutAScreen) {
  struct Case {
    std::string name;
    Members members;         // the archive's; none for a file that is no archive
    std::string leftLying;   // a DESC.SDI put into the working directory
    FetchedDescription::Kind kind;
    ExtractionOutcome outcome;
    const char* unpacker;
    std::string bytes;
  } cases[] = {
      {"GAME.ZIP", {{"FILE_ID.DIZ", "IN THE ZIP\r\n"}}, "", FetchedDescription::Text, ExtractionOutcome::Description,
       "", "IN THE ZIP\r\n"},
      {"GAME.ARJ", {{"FILE_ID.DIZ", "IN THE ARJ\r\n"}}, "", FetchedDescription::Text, ExtractionOutcome::Description,
       "arj", "IN THE ARJ\r\n"},
      {"NONE.ZIP", {{"README.TXT", "no description\r\n"}}, "", FetchedDescription::Nothing,
       ExtractionOutcome::NoDescription, "", ""},
      {"NOTE.TXT", {}, "LEFT LYING\r\n", FetchedDescription::Text, ExtractionOutcome::Description, "", "LEFT LYING\r\n"},
      {"NOTE.TXT", {}, "", FetchedDescription::Nothing, ExtractionOutcome::NotAnArchive, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.leftLying.empty() ? "" : " with a file left lying"));
    Board board;
    if (!c.members.empty()) board.archive(c.name, c.members);
    if (!c.leftLying.empty()) writeFile("DESC.SDI", c.leftLying);
    fileInHand(c.name);
    std::strcpy(description.DescriptionBuffer[0], "THE BUFFER AS IT WAS");
    moveCursor(6, 22);
    writeText("a message of the pass");
    const std::string before(reinterpret_cast<const char*>(console.cells), sizeof console.cells);
    DescriptionSource source = sourceInHand(description.fileName, stepPass().entry.ArchivePath);
    FetchedDescription fetched = fetchDescriptionInHand(source);
    EXPECT_EQ(fetched.kind, c.kind);
    EXPECT_EQ(fetched.outcome, c.outcome) << outcomeText(fetched.outcome);
    EXPECT_STREQ(fetched.unpacker, c.unpacker);
    EXPECT_EQ(fetched.bytes, c.bytes);
    EXPECT_FALSE(fetched.stopped);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(console.cells), sizeof console.cells), before);
    EXPECT_EQ(headless.updates, 0);
    EXPECT_STREQ(description.DescriptionBuffer[0], "THE BUFFER AS IT WAS");
    EXPECT_TRUE(workEntries().empty());  // whatever came into the working directory is gone
  }
}
