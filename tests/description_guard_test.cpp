#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "description/archive_reader.h"
#include "description/buffer.h"
#include "description/extract.h"
#include "fullscreen/description_screen.h"
#include "filelist/pass_state.h"
#include "tests/step_pass.h"
#include "platform/headless.h"
#include "tests/test_support.h"

// What an archive hands over is untrusted: no control byte of a description
// reaches the buffer, every spelling of the description files is cleared
// from the working directory, and a description in a folder is not the
// archive's, whichever separator its stored name uses.

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {
using Lines = std::vector<std::string>;

bool haveTool(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Drive C is the scratch directory, archives lie in C:\FILES\, the program
// works in <scratch>/work.
struct Board {
  ScratchDir scratch;
  std::string files, work;
  int staged = 0;
  Board() {
    freshProgram();
    files = scratch.path + "/FILES";
    work = scratch.path + "/work";
    fs::create_directories(files);
    fs::create_directories(work);
    fs::current_path(work);
    setenv("REZEVORI_DRIVES", ("C=" + scratch.path).c_str(), 1);
  }
  ~Board() { unsetenv("REZEVORI_DRIVES"); }

  // The members, in their order, packed by `create` (run in the staging
  // folder, the archive's host path and the member names after it).
  std::string pack(const std::string& create, const std::string& name,
                   const std::vector<std::pair<std::string, std::string>>& members) {
    std::string stage = scratch.path + "/stage" + std::to_string(++staged);
    fs::create_directories(stage);
    std::string list;
    for (const auto& [path, bytes] : members) {
      fs::path file = fs::path(stage) / path;
      fs::create_directories(file.parent_path());
      writeFile(file.string(), bytes);
      list += ' ' + shq(path);
    }
    std::string archive = files + "/" + name;
    std::string command = "cd " + shq(stage) + " && " + create + ' ' + shq(archive) + list + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    fs::remove_all(stage);
    return archive;
  }
};

void fileInHand(const std::string& name) {
  std::snprintf(description.fileName, sizeof description.fileName, "%s", name.c_str());
  std::memset(description.archiveExtension, 0, sizeof description.archiveExtension);
  if (auto dot = name.find('.'); dot != std::string::npos)
    std::snprintf(description.archiveExtension, sizeof description.archiveExtension, "%s", name.c_str() + dot);
  std::snprintf(stepPass().entry.ArchivePath, sizeof stepPass().entry.ArchivePath, "C:\\FILES\\%s", name.c_str());
}

Lines bufferLines() {
  Lines lines;
  for (int n = 0; n < DescriptionLines; ++n) lines.emplace_back(description.DescriptionBuffer[n]);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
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

std::set<std::string> entriesOf(const std::string& dir) {
  std::set<std::string> names;
  for (auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Bytes 0x01..0x1F and 0x7F that a cell of the buffer must never hold.
bool holdsControlBytes() {
  for (int n = 0; n < DescriptionLines; ++n)
    for (int k = 0; k < DescriptionLineBytes; ++k) {
      unsigned char c = static_cast<unsigned char>(description.DescriptionBuffer[n][k]);
      if ((c >= 0x01 && c < 0x20) || c == 0x7F) return true;
    }
  return false;
}

// One line per control byte but those that shape the text, each between two
// letters: "A<byte>Z".
std::string everyControlByte() {
  std::string text;
  for (int c = 0x01; c <= 0x7F; ++c) {
    if ((c >= 0x20 && c < 0x7F) || c == '\n' || c == '\r' || c == 0x1A || c == 0x1B) continue;
    text += "A"s + static_cast<char>(c) + "Z\r\n";
  }
  return text;
}
}  // namespace

TEST(DescriptionControls, EveryControlByteBecomesABlankOrGoes) {
  struct Case {
    int byte;
    Lines lineByLine, joined;
  };
  std::vector<Case> cases;
  for (int c = 0x01; c <= 0x7F; ++c) {
    if (c >= 0x20 && c < 0x7F) continue;
    if (c == '\n')
      cases.push_back({c, {"A", "B"}, {"A B "}});  // the line ends
    else if (c == '\r')
      cases.push_back({c, {"AB"}, {"AB "}});  // DOS line ends lose their CR
    else if (c == 0x1A)
      cases.push_back({c, {"A"}, {"A "}});  // Ctrl-Z ends the file
    else if (c == 0x1B)
      cases.push_back({c, {"A"}, {"A "}});  // ESC and the byte after it go
    else
      cases.push_back({c, {"A B"}, {"A B "}});
  }
  ASSERT_EQ(cases.size(), 32u);
  for (const Case& c : cases) {
    std::string file = "A"s + static_cast<char>(c.byte) + "B\r\n";
    EXPECT_EQ(loaded(file, LineByLine), c.lineByLine) << "byte " << c.byte;
    EXPECT_EQ(loaded(file, Joined), c.joined) << "byte " << c.byte;
    // At the start and the end of a line, and twice over.
    std::string edges = std::string(1, static_cast<char>(c.byte)) + "X" + static_cast<char>(c.byte) +
                        static_cast<char>(c.byte) + "Y" + static_cast<char>(c.byte) + "\r\n";
    for (DescriptionFormat format : {LineByLine, Joined}) {
      loaded(edges, format);
      EXPECT_FALSE(holdsControlBytes()) << "byte " << c.byte << " format " << format;
    }
  }
}

TEST(DescriptionControls, NoneReachesTheBufferFromAnArchive) {
  const std::string diz = everyControlByte() + "\x1b[1;31mRED\x1b[0m \x1b]0;title\x07" "END\r\n";
  Lines expected;
  for (std::size_t i = 0; i < 28; ++i) expected.push_back("A Z");
  expected.push_back("RED END");
  Board board;
  std::vector<std::pair<std::string, std::string>> archives;
  if (haveTool("zip")) archives.push_back({"zip -q", "CONTROLS.ZIP"});
  if (haveTool("bsdtar")) archives.push_back({"bsdtar -cf", "CONTROLS.TAR"});
  if (haveTool("bsdtar")) archives.push_back({"bsdtar --format 7zip -cf", "CONTROLS.7Z"});
  if (archives.empty()) GTEST_SKIP() << "neither zip nor bsdtar is installed";
  for (const auto& [create, name] : archives) {
    SCOPED_TRACE(name);
    board.pack(create, name, {{"FILE_ID.DIZ", diz}});
    freshProgram();
    description.descriptionFormat = LineByLine;
    fileInHand(name);
    extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
    EXPECT_EQ(bufferLines(), expected);
    EXPECT_FALSE(holdsControlBytes());
    freshProgram();
    description.descriptionFormat = Joined;
    fileInHand(name);
    extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
    EXPECT_FALSE(holdsControlBytes());
  }
}

TEST(DescriptionFiles, EverySpellingOfBothIsRemoved) {
  const std::vector<std::pair<std::string, std::string>> spellings = {
      {"FILE_ID.DIZ", "UPPER DIZ\r\n"}, {"file_id.diz", "LOWER DIZ\r\n"}, {"File_Id.Diz", "MIXED DIZ\r\n"},
      {"DESC.SDI", "UPPER SDI\r\n"},    {"desc.sdi", "LOWER SDI\r\n"},    {"Desc.Sdi", "MIXED SDI\r\n"}};
  // Lying in the working directory when a file without an unpacker comes.
  {
    Board board;
    for (const auto& [name, bytes] : spellings) writeFile(name, bytes);
    fileInHand("NOTE.TXT");
    extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
    EXPECT_EQ(bufferLines(), Lines{"LOWER DIZ"}) << "the exact spelling first";
    EXPECT_TRUE(entriesOf(".").empty());
  }
  // Two of each: the one spelled exactly, and one other.
  {
    Board board;
    writeFile("FILE_ID.DIZ", "UPPER DIZ\r\n");
    writeFile("DESC.SDI", "UPPER SDI\r\n");
    writeFile("file_id.diz", "LOWER DIZ\r\n");
    writeFile("desc.sdi", "LOWER SDI\r\n");
    fileInHand("NOTE.TXT");
    extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
    EXPECT_EQ(bufferLines(), Lines{"LOWER DIZ"});
    EXPECT_TRUE(entriesOf(".").empty());
  }
  // Only description files that are not the exact spelling, the SDI ones
  // first in byte order.
  {
    Board board;
    writeFile("Desc.Sdi", "MIXED SDI\r\n");
    writeFile("DESC.SDI", "UPPER SDI\r\n");
    fileInHand("NOTE.TXT");
    extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
    EXPECT_EQ(bufferLines(), Lines{"UPPER SDI"});
    EXPECT_TRUE(entriesOf(".").empty());
  }
  // Before a pass starts.
  {
    Board board;
    for (const auto& [name, bytes] : spellings) writeFile(name, bytes);
    deleteDescriptionFiles();
    EXPECT_TRUE(entriesOf(".").empty());
  }
  // Put there by the unpackers, which keep the case stored in the archive.
  for (const char* create : {"zip -q", "arj a"}) {
    SCOPED_TRACE(create);
    if (!haveTool(std::string(create).substr(0, 3))) continue;
    Board board;
    std::string name = std::string(create) == "zip -q" ? "SPELL.ZIP" : "SPELL.ARJ";
    board.pack(create, name, spellings);
    fileInHand(name);
    extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
    EXPECT_EQ(bufferLines().size(), 1u);
    EXPECT_NE(bufferLines().front().find(" DIZ"), std::string::npos) << "a FILE_ID.DIZ, whichever spelling";
    EXPECT_TRUE(entriesOf(".").empty()) << *entriesOf(".").begin();
  }
  // An unpacker stopped at its limit leaves them all behind it too.
  {
    Board board;
    writeFile(board.files + "/BIG.ZIP", "PK");
    std::string bin = board.scratch.path + "/fakebin";
    fs::create_directories(bin);
    std::string body = "#!/bin/sh\n";
    for (const auto& [name, bytes] : spellings) body += "echo made > " + name + "\n";
    body += "exec head -c 2000000 /dev/zero > desc.sdi\n";
    writeFile(bin + "/unzip", body);
    fs::permissions(bin + "/unzip", fs::perms::owner_all);
    std::string oldPath = std::getenv("PATH");
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    fileInHand("BIG.ZIP");
    extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_TRUE(bufferLines().empty());
    EXPECT_TRUE(entriesOf(".").empty()) << *entriesOf(".").begin();
  }
}

namespace {
// The archive as if written on DOS: every central header says its names
// come from a FAT file system, where a backslash separates folders.
void madeOnDos(const std::string& zip) {
  std::string bytes = readFile(zip);
  for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4))
    bytes[at + 5] = 0;
  writeFile(zip, bytes);
}

const std::string Diz = "IN A FOLDER\r\n", Sdi = "AT THE TOP\r\n";
}  // namespace

TEST(DescriptionInAFolder, ZipWithEitherSeparatorIsNotTheArchives) {
  if (!haveTool("zip")) GTEST_SKIP() << "zip is not installed";
  for (const char* folder : {"DOCS\\FILE_ID.DIZ", "DOCS/FILE_ID.DIZ", "docs\\file_id.diz"})
    for (bool dos : {false, true}) {
      SCOPED_TRACE(std::string(folder) + (dos ? ", made on DOS" : ", made on Unix"));
      Board board;
      std::string alone = board.pack("zip -q", "ALONE.ZIP", {{folder, Diz}, {"README.TXT", "x"}});
      if (dos) madeOnDos(alone);
      std::string both = board.pack("zip -q", "BOTH.ZIP", {{folder, Diz}, {"DESC.SDI", Sdi}});
      if (dos) madeOnDos(both);
      fileInHand("ALONE.ZIP");
      extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
      EXPECT_TRUE(bufferLines().empty());
      EXPECT_TRUE(entriesOf(".").empty());
      freshProgram();
      fileInHand("BOTH.ZIP");
      extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
      EXPECT_EQ(bufferLines(), Lines{"AT THE TOP"});
      EXPECT_TRUE(entriesOf(".").empty());
    }
}

TEST(DescriptionInAFolder, ArchivesReadInProcessWithEitherSeparator) {
  struct Format {
    const char* tool;
    const char* create;
    const char* extension;
  } formats[] = {
      {"bsdtar", "bsdtar -cf", ".TAR"},
      {"bsdtar", "bsdtar -czf", ".TGZ"},
      {"bsdtar", "bsdtar --format 7zip -cf", ".7Z"},
      {"7zz", "7zz a -bd", ".7Z"},
      {"7z", "7z a -bd", ".7Z"},
      {"lha", "lha a", ".LZH"},
  };
  int read = 0;
  for (const Format& format : formats) {
    if (!haveTool(format.tool)) continue;
    for (const char* folder : {"DOCS\\FILE_ID.DIZ", "DOCS/FILE_ID.DIZ", "Docs\\Sub\\file_id.diz"}) {
      SCOPED_TRACE(std::string(format.create) + ": " + folder);
      Board board;
      std::string bytes;
      EXPECT_FALSE(readArchiveDescription(board.pack(format.create, "ALONE"s + format.extension, {{folder, Diz}}), bytes));
      EXPECT_TRUE(bytes.empty());
      std::string both = board.pack(format.create, "BOTH"s + format.extension, {{folder, Diz}, {"DESC.SDI", Sdi}});
      EXPECT_TRUE(readArchiveDescription(both, bytes));
      EXPECT_EQ(bytes, Sdi);
      // The same through the screen's path.
      fileInHand("BOTH"s + format.extension);
      extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
      EXPECT_EQ(bufferLines(), Lines{"AT THE TOP"});
      EXPECT_TRUE(entriesOf(".").empty());
      ++read;
    }
  }
  if (read == 0) GTEST_SKIP() << "no archiver for these formats is installed";
}
