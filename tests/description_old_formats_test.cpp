/*
 * Runs whole description extractions on old archive formats and compares the text, the outcome and
 * what is left on disk. Board provides the directories and the drive mapping; expectCases sends
 * each fixture first through the screen path and then through the batch fetch. The screen path
 * works on shared globals, so fileInHand must fill them before the extraction is called. Other
 * tests put fake unpackers first on PATH to see what gets started and how failures are reported,
 * and restore PATH afterwards because the whole process shares it. The last test calls the
 * in-process reader directly on a patched 7z.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "description/archive_headers.h"
#include "description/archive_reader.h"
#include "description/buffer.h"
#include "description/extract.h"
#include "fullscreen/description_screen.h"
#include "filelist/pass_state.h"
#include "tests/step_pass.h"
#include "filelist/pass.h"
#include "platform/headless.h"
#include "tests/test_support.h"

// ARC, PAK and ZOO through their unpackers, self-extracting programs read as
// the archive behind the stub, and the leash of the in-process reads.
// Fixtures are written byte by byte (ARC and ZOO with the stored method) or
// made with zip, arj and lha at test time.

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {
using Members = std::vector<std::pair<std::string, std::string>>;
using Lines = std::vector<std::string>;

// The shell's own lookup answers: exit status 0 means the tool is on PATH. The name goes in
// unquoted, so pass plain words only.
bool haveTool(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

void put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8 & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
// One byte is kept for the NUL, so a 13-byte field holds 12 characters. FILE_ID.DIZ with a
// trailing blank just fits, blank included, which the BLANK cases need.
std::string padded(const std::string& name, std::size_t width) {
  std::string field = name.substr(0, width - 1);
  field.resize(width, '\0');
  return field;
}

// An ARC (or PAK) with every member stored (method 2), names of at most 12 bytes.
std::string arcArchive(const Members& members) {
  std::string out;
  // Members are written in the order given, duplicates too; the cases where the last copy wins
  // rest on that.
  for (const auto& [name, data] : members) {
    out += "\x1a\x02" + padded(name, 13);
    put32(out, static_cast<std::uint32_t>(data.size()));
    put16(out, 0x1821);  // 1 Jan 1992
    put16(out, 0x6000);
    // A real checksum, since unpackers compare it with the data; damaged relies on it to make a
    // member fail.
    put16(out, crc16(data));
    put32(out, static_cast<std::uint32_t>(data.size()));
    out += data;
  }
  return out + std::string("\x1a\x00", 2);
}

// The fixed part comes to 56 bytes, then the long name, the folder and two closing bytes follow.
// next and offset count from the start of the archive, so the caller must know where the entry
// will stand.
void zooEntry(std::string& out, std::uint32_t next, std::uint32_t offset, const std::string& name,
              const std::string& folder, const std::string& data, bool deleted = false) {
  put32(out, 0xFDC4A7DCu);
  out += '\x02';  // type 2: long names and folders follow
  out += '\x00';  // stored
  put32(out, next);
  put32(out, offset);
  put16(out, 0x1821);
  put16(out, 0x6000);
  put16(out, crc16(data));
  put32(out, static_cast<std::uint32_t>(data.size()));
  put32(out, static_cast<std::uint32_t>(data.size()));
  out += std::string("\x01\x00", 2);  // version 1.0
  out += deleted ? '\x01' : '\x00';
  out += '\x00';  // no structure
  put32(out, 0);                              // no comment
  put16(out, 0);
  out += padded(name, 13);
  // Two length bytes, both strings and the two system bytes: file_id.diz in docs gives 2 + 11 + 4
  // + 2 = 19. zooArchive adds the same sum to 56, so the two have to change together.
  put16(out, name.empty() ? 0 : static_cast<unsigned>(2 + name.size() + folder.size() + 2));
  out += '\x7f';  // no time zone
  put16(out, 0);
  // The closing entry has no variable part; its length above is 0.
  if (name.empty()) return;
  out += static_cast<char>(name.size());
  out += static_cast<char>(folder.size());
  out += name + folder;
  put16(out, 0);  // the system
}

// A ZOO with every member stored; "DOCS/NAME" is NAME in the folder DOCS;
// the members whose numbers `deleted` holds are marked deleted.
std::string zooArchive(const Members& members, const std::vector<std::size_t>& deleted = {}) {
  std::string out = "ZOO 2.10 Archive.\x1a";
  out.resize(20, '\0');
  put32(out, 0xFDC4A7DCu);
  put32(out, 34);
  put32(out, static_cast<std::uint32_t>(-34));
  out += "\x02\x00";
  out.resize(34, '\0');
  std::size_t number = 0;
  for (const auto& [path, data] : members) {
    std::string name = path, folder;
    if (auto slash = path.rfind('/'); slash != std::string::npos) {
      folder = path.substr(0, slash);
      name = path.substr(slash + 1);
    }
    // The data offset lies past an entry not yet written, so its length is worked out first. A
    // lone file_id.diz holding Diz starts at 34, its 71-byte entry ends at 105 and its 29 bytes of
    // data end at 134, where next points.
    std::size_t entryBytes = 56 + 2 + name.size() + folder.size() + 2;
    std::uint32_t offset = static_cast<std::uint32_t>(out.size() + entryBytes);
    // number counts members from 0 and steps once per member, so {1} marks the second.
    bool gone = std::find(deleted.begin(), deleted.end(), number++) != deleted.end();
    zooEntry(out, static_cast<std::uint32_t>(offset + data.size()), offset, name, folder, data, gone);
    out += data;
  }
  zooEntry(out, 0, 0, "", "", "");
  return out;
}

// What a DOS program's head looks like, and nothing of an archive.
std::string programStub(std::size_t length = 6000) {
  std::string stub = "MZ";
  for (std::size_t i = 2; i < length; ++i) stub += static_cast<char>("\x90\xcd\x21\xb4\x4c"[i % 5]);
  return stub;
}

// The board: C:\FILES\ holds the archives, the program works in <scratch>/work.
struct Board {
  // Declared first because files and work are paths inside it; it is also destroyed last, after
  // the destructor has dropped the drive mapping.
  ScratchDir scratch;
  std::string files, work;
  Board() {
    freshProgram();
    files = scratch.path + "/FILES";
    work = scratch.path + "/work";
    fs::create_directories(files);
    fs::create_directories(work);
    // Relative paths now mean work, which starts out empty; workingDirectoryEmpty looks there for
    // leftovers.
    fs::current_path(work);
    // C: maps to the scratch directory itself, so C:\FILES\GAME.ARC is the file GAME.ARC in files.
    setenv("REZEVORI_DRIVES", ("C=" + scratch.path).c_str(), 1);
  }
  ~Board() { unsetenv("REZEVORI_DRIVES"); }
  // An archive made by a tool ("zip -q", "arj a", "lha a") from the members.
  std::string made(const std::string& create, const std::string& name, const Members& members) {
    // The archive's name picks both the stage and the output, so each archive needs its own name
    // within a test: these tools add to an archive that already exists.
    std::string stage = scratch.path + "/stage-" + name;
    fs::create_directories(stage);
    std::string list;
    for (const auto& [path, bytes] : members) {
      fs::create_directories((fs::path(stage) / path).parent_path());
      writeFile(stage + "/" + path, bytes);
      list += " " + shq(path);
    }
    std::string out = scratch.path + "/" + name;
    // The cd makes the stored names relative to the stage, folders included. create stays unquoted
    // because it holds the tool and its options.
    std::string command = "cd " + shq(stage) + " && " + create + " " + shq(out) + list + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return readFile(out);
  }
};

// Sets the shared state for one file: its name, the extension with its dot (GAME.ARC gives .ARC)
// and the DOS path. A name without a dot leaves the extension cleared.
void fileInHand(const std::string& name) {
  std::snprintf(description.fileName, sizeof description.fileName, "%s", name.c_str());
  std::memset(description.archiveExtension, 0, sizeof description.archiveExtension);
  if (auto dot = name.find('.'); dot != std::string::npos)
    std::snprintf(description.archiveExtension, sizeof description.archiveExtension, "%s", name.c_str() + dot);
  std::snprintf(stepPass().entry.ArchivePath, sizeof stepPass().entry.ArchivePath, "C:\\FILES\\%s", name.c_str());
}

// Unused lines at the end are dropped, but an empty line between two texts stays, so the result
// can be compared with the expected lines as it is.
Lines bufferLines() {
  Lines lines;
  for (int n = 0; n < DescriptionLines; ++n) lines.emplace_back(description.DescriptionBuffer[n]);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}
std::string messageText() {
  std::string s = rowText(22, 6, 74);
  // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is empty.
  return s.substr(0, s.find_last_not_of(' ') + 1);
}
bool workingDirectoryEmpty() { return fs::is_empty("."); }

// The two texts differ so that a result shows which member was read.
const std::string Diz = "THE GAME v1.0\r\nA fine game.\r\n", Sdi = "From DESC.SDI\r\n";
const Lines GameLines{"THE GAME v1.0", "A fine game."}, SdiLines{"From DESC.SDI"};
const char* Searching = "Searching For FILE_ID.DIZ or DESC.SDI";
const char* Found = "FOUND Description file..attempting to Extract Data!!!";

struct Case {
  std::string name;
  std::string bytes;
  // Left empty when no description is due; expectCases also derives the screen message and the
  // fetched kind from that.
  Lines expected;
  ExtractionOutcome outcome;
};

// Each case on the screen and through the batch workers' fetch: the same
// description, the same outcome, nothing left behind.
void expectCases(Board& board, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    writeFile(board.files + "/" + c.name, c.bytes);
    freshProgram();
    fileInHand(c.name);
    // fileInHand has to come first: both arguments are read from the globals it fills.
    extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
    EXPECT_EQ(bufferLines(), c.expected) << c.name;
    EXPECT_EQ(messageText(), c.expected.empty() ? Searching : Found) << c.name;
    EXPECT_EQ(description.lastOutcome, c.outcome) << c.name << ": " << outcomeText(description.lastOutcome);
    EXPECT_TRUE(workingDirectoryEmpty()) << c.name;

    std::string dir = board.scratch.path + "/private";
    fs::create_directories(dir);
    // Case names need a dot: without one find gives npos and substr throws.
    std::string dot = c.name.substr(c.name.find('.'));
    FetchedDescription fetched =
        fetchDescription(descriptionSource(dot.c_str(), c.name.c_str(), board.files + "/" + c.name), dir);
    EXPECT_EQ(fetched.outcome, c.outcome) << c.name << " in batch: " << outcomeText(fetched.outcome);
    EXPECT_EQ(fetched.kind == FetchedDescription::Text, !c.expected.empty()) << c.name;
    // The next case fetches into the same directory, so a leftover here would carry over.
    EXPECT_TRUE(fs::is_empty(dir)) << c.name;
  }
}

// Changes one data byte and no length, so the headers can still be walked and only the member's
// checksum fails. With THE GAME the first E, 0x45, becomes 0x10.
std::string damaged(std::string bytes, const std::string& inside) {
  std::size_t at = bytes.find(inside);
  EXPECT_NE(at, std::string::npos);
  bytes[at + 2] ^= 0x55;
  return bytes;
}
}  // namespace

TEST(OldArchives, ArcAndPakGiveTheirTopLevelDescription) {
  if (!haveTool("nomarch") || !haveTool("unar")) GTEST_SKIP() << "nomarch or unar is not installed";
  Board board;
  std::string top = arcArchive({{"README.TXT", "read me"}, {"FILE_ID.DIZ", Diz}});
  // GAME.PAK reuses the bytes of GAME.ARC. CUT.ARC loses the two-byte end mark and the last ten
  // bytes of the description, so its final member runs past the end. JUNK.ARC has no member mark
  // at all and is expected as damaged, not as an archive without a description.
  std::vector<Case> cases = {
      {"GAME.ARC", top, GameLines, ExtractionOutcome::Description},
      {"LOWER.ARC", arcArchive({{"file_id.diz", Diz}}), GameLines, ExtractionOutcome::Description},
      {"SDI.ARC", arcArchive({{"DESC.SDI", Sdi}}), SdiLines, ExtractionOutcome::Description},
      {"BOTH.ARC", arcArchive({{"DESC.SDI", Sdi}, {"FILE_ID.DIZ", Diz}}), GameLines, ExtractionOutcome::Description},
      // ARC has no folders, but a name holding a separator is not at the top
      {"FOLDER.ARC", arcArchive({{"X\\DESC.SDI", Sdi}, {"X/DESC.SDI", Sdi}}), {}, ExtractionOutcome::NoDescription},
      {"NONE.ARC", arcArchive({{"README.TXT", Diz}}), {}, ExtractionOutcome::NoDescription},
      {"CUT.ARC", top.substr(0, top.size() - 12), {}, ExtractionOutcome::ArchiveDamaged},
      {"JUNK.ARC", std::string(300, 'j'), {}, ExtractionOutcome::ArchiveDamaged},
      {"GAME.PAK", top, GameLines, ExtractionOutcome::Description},
      {"FOLDER.PAK", arcArchive({{"X\\DESC.SDI", Sdi}}), {}, ExtractionOutcome::NoDescription},
      {"NONE.PAK", arcArchive({{"README.TXT", Diz}}), {}, ExtractionOutcome::NoDescription},
      // a member whose bytes fail their check gives nothing, not a part
      {"CRC.PAK", damaged(top, "THE GAME"), {}, ExtractionOutcome::ArchiveDamaged},
  };
  expectCases(board, cases);
}

TEST(OldArchives, ZooGivesItsTopLevelDescription) {
  if (!haveTool("unar")) GTEST_SKIP() << "unar is not installed";
  Board board;
  std::string top = zooArchive({{"readme.txt", "read me"}, {"FILE_ID.DIZ", Diz}});
  // CUT.ZOO ends at byte 80, inside the first entry, which starts at 34 and has 56 fixed bytes.
  std::vector<Case> cases = {
      {"GAME.ZOO", top, GameLines, ExtractionOutcome::Description},
      {"SDI.ZOO", zooArchive({{"desc.sdi", Sdi}}), SdiLines, ExtractionOutcome::Description},
      {"FOLDER.ZOO", zooArchive({{"docs/file_id.diz", Diz}}), {}, ExtractionOutcome::NoDescription},
      // the folder's copy comes first and is not asked for
      {"TOPLATE.ZOO", zooArchive({{"docs/file_id.diz", Sdi}, {"file_id.diz", Diz}}), GameLines,
       ExtractionOutcome::Description},
      {"NONE.ZOO", zooArchive({{"readme.txt", Diz}}), {}, ExtractionOutcome::NoDescription},
      {"CUT.ZOO", top.substr(0, 80), {}, ExtractionOutcome::ArchiveDamaged},
      {"CRC.ZOO", damaged(top, "THE GAME"), {}, ExtractionOutcome::ArchiveDamaged},
  };
  expectCases(board, cases);
}

// Shapes where a walk of the headers and the unpacker once disagreed: the
// description is the last live top-level member of its name, as an unpacker
// that overwrites leaves it, and the member chosen is the member read.
TEST(OldArchives, TheLastLiveTopLevelMemberIsTheDescription) {
  if (!haveTool("nomarch") || !haveTool("unar")) GTEST_SKIP() << "nomarch or unar is not installed";
  Board board;
  // The text of the copy that must lose, whether it is stored before the right one or, as in
  // DELLATE.ZOO and NULLATE.ZOO, after it.
  const std::string first = "AN EARLIER COPY\r\n";
  const Lines firstLines{"AN EARLIER COPY"};
  using O = ExtractionOutcome;
  // A deleted entry, a name with a NUL inside and a name with a trailing blank are expected not to
  // count, while a leading ./ still means the top level. FILE_ID.DIZ is preferred to DESC.SDI even
  // when that one comes last. The s suffix keeps the NUL and the X after it in the name.
  std::vector<Case> cases = {
      {"DELLATE.ZOO", zooArchive({{"FILE_ID.DIZ", Diz}, {"FILE_ID.DIZ", first}}, {1}), GameLines, O::Description},
      {"DELFIRST.ZOO", zooArchive({{"FILE_ID.DIZ", first}, {"FILE_ID.DIZ", Diz}}, {0}), GameLines, O::Description},
      {"DELONLY.ZOO", zooArchive({{"FILE_ID.DIZ", Diz}}, {0}), {}, O::NoDescription},
      {"NUL.ZOO", zooArchive({{"FILE_ID.DIZ\0X"s, first}, {"file_id.diz", Diz}}), GameLines, O::Description},
      {"NULLATE.ZOO", zooArchive({{"file_id.diz", Diz}, {"FILE_ID.DIZ\0X"s, first}}), GameLines, O::Description},
      {"DOTLATE.ZOO", zooArchive({{"FILE_ID.DIZ", first}, {"./FILE_ID.DIZ", Diz}}), GameLines, O::Description},
      {"DOTFIRST.ZOO", zooArchive({{"./FILE_ID.DIZ", first}, {"FILE_ID.DIZ", Diz}}), GameLines, O::Description},
      {"DOTONLY.ZOO", zooArchive({{"./FILE_ID.DIZ", Diz}}), GameLines, O::Description},
      {"TWICE.ZOO", zooArchive({{"FILE_ID.DIZ", first}, {"file_id.diz", Diz}}), GameLines, O::Description},
      {"BLANK.ZOO", zooArchive({{"FILE_ID.DIZ ", Diz}}), {}, O::NoDescription},
      {"SDILATE.ZOO", zooArchive({{"FILE_ID.DIZ", Diz}, {"DESC.SDI", Sdi}}), GameLines, O::Description},
      {"TWICE.ARC", arcArchive({{"FILE_ID.DIZ", first}, {"FILE_ID.DIZ", Diz}}), GameLines, O::Description},
      {"TWICE.PAK", arcArchive({{"FILE_ID.DIZ", first}, {"README", "x"}, {"FILE_ID.DIZ", Diz}}), GameLines,
       O::Description},
      {"CASES.PAK", arcArchive({{"FILE_ID.DIZ", first}, {"file_id.diz", Diz}}), GameLines, O::Description},
      {"BLANK.ARC", arcArchive({{"FILE_ID.DIZ ", Diz}}), {}, O::NoDescription},
      {"BLANK.PAK", arcArchive({{"FILE_ID.DIZ ", Diz}}), {}, O::NoDescription},
      {"SDILATE.PAK", arcArchive({{"FILE_ID.DIZ", Diz}, {"DESC.SDI", Sdi}}), GameLines, O::Description},
  };
  expectCases(board, cases);
}

// unar is asked for the chosen member by its index; when anything else
// comes out, nothing is taken: the report says so and the old entry stays.
TEST(OldArchives, MoreThanTheChosenMemberIsAmbiguous) {
  Board board;
  writeFile(board.files + "/GAME.ZOO", zooArchive({{"readme.txt", "x"}, {"FILE_ID.DIZ", Diz}}));
  std::string bin = board.scratch.path + "/fakebin", record = board.scratch.path + "/unar-args";
  fs::create_directories(bin);
  // This fake unar records its arguments and leaves two files whose names differ only in case, one
  // more than was asked for.
  writeFile(bin + "/unar", "#!/bin/sh\necho \"$@\" > " + shq(record) +
                               "\necho one > FILE_ID.DIZ\necho two > file_id.diz\n");
  fs::permissions(bin + "/unar", fs::perms::owner_all);
  // Copied into a string before setenv, which may invalidate the pointer getenv returned.
  std::string oldPath = std::getenv("PATH");
  setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  std::string dir = board.scratch.path + "/private";
  fs::create_directories(dir);
  FetchedDescription fetched =
      fetchDescription(descriptionSource(".ZOO", "GAME.ZOO", board.files + "/GAME.ZOO"), dir);
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(fetched.outcome, ExtractionOutcome::Ambiguous);
  EXPECT_EQ(fetched.kind, FetchedDescription::Nothing);
  EXPECT_STREQ(outcomeText(fetched.outcome), "ambiguous");
  EXPECT_TRUE(outcomeIsFailure(fetched.outcome));
  EXPECT_TRUE(fs::is_empty(dir));
  // The final 1 is the index of FILE_ID.DIZ counted from 0, after readme.txt.
  EXPECT_EQ(readFile(record), "-q -f -D -nr -k skip -o . -i " + board.files + "/GAME.ZOO 1\n");
}

TEST(OldArchives, SelfExtractingProgramsAreReadAsTheArchiveBehindTheStub) {
  if (!haveTool("zip") || !haveTool("arj")) GTEST_SKIP() << "zip or arj is not installed";
  Board board;
  // a ZIP behind a stub, its offsets fixed by zip -A as a real one has them
  auto zipSfx = [&](const std::string& name, const Members& members) {
    std::string zip = board.made("zip -q", name + ".zip", members);
    std::string path = board.scratch.path + "/" + name;
    writeFile(path, programStub() + zip);
    EXPECT_EQ(std::system(("zip -q -A " + shq(path) + " >/dev/null 2>&1").c_str()), 0);
    return readFile(path);
  };
  std::string arj = board.made("arj a", "TOP.ARJ", {{"FILE_ID.DIZ", Diz}, {"GAME.EXE", "program"}});
  // ARJCUT.EXE keeps only half of the ARJ and is expected as a damaged archive, not as a plain
  // program.
  std::vector<Case> cases = {
      {"ZIPSFX.EXE", zipSfx("z1", {{"FILE_ID.DIZ", Diz}, {"GAME.DAT", "data"}}), GameLines,
       ExtractionOutcome::Description},
      {"ZIPDIR.EXE", zipSfx("z2", {{"DOCS/FILE_ID.DIZ", Diz}}), {}, ExtractionOutcome::NoDescription},
      {"ZIPNONE.COM", zipSfx("z3", {{"README.TXT", Diz}}), {}, ExtractionOutcome::NoDescription},
      {"ARJSFX.EXE", programStub() + arj, GameLines, ExtractionOutcome::Description},
      {"ARJDIR.EXE", programStub() + board.made("arj a", "DIR.ARJ", {{"DOCS/FILE_ID.DIZ", Diz}}), {},
       ExtractionOutcome::NoDescription},
      {"ARJCUT.EXE", programStub() + arj.substr(0, arj.size() / 2), {}, ExtractionOutcome::ArchiveDamaged},
  };
  // lha is optional: without it the ZIP and ARJ cases still run.
  if (haveTool("lha")) {
    std::string lzh = board.made("lha a", "TOP.LZH", {{"FILE_ID.DIZ", Diz}});
    cases.push_back({"LHASFX.EXE", programStub() + lzh, GameLines, ExtractionOutcome::Description});
    cases.push_back({"LHACUT.EXE", programStub() + lzh.substr(0, lzh.size() - 8), {},
                     ExtractionOutcome::ArchiveDamaged});
    cases.push_back({"LHANONE.EXE", programStub() + board.made("lha a", "NONE.LZH", {{"README.TXT", Diz}}), {},
                     ExtractionOutcome::NoDescription});
  }
  expectCases(board, cases);
}

TEST(OldArchives, APlainProgramStartsNoUnpacker) {
  Board board;
  // every unpacker first on PATH records that it ran
  std::string bin = board.scratch.path + "/fakebin", record = board.scratch.path + "/ran.txt";
  fs::create_directories(bin);
  for (const char* tool : {"unzip", "arj", "nomarch", "unar"}) {
    // Each fake appends its name, so the file's mere existence later means that some unpacker ran.
    writeFile(bin + "/" + tool, "#!/bin/sh\necho " + std::string(tool) + " >> " + shq(record) + "\n");
    fs::permissions(bin + "/" + tool, fs::perms::owner_all);
  }
  std::string oldPath = std::getenv("PATH");
  setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  // a program of 3 MiB with bytes of every kind; a small one; an empty one
  std::string big = programStub(3 << 20);
  // The value grows by 4099 * 7 at each step, which is 21 modulo 256; 21 is odd, so the 768 places
  // written run through every byte value three times.
  for (std::size_t i = 0; i < big.size(); i += 4099) big[i] = static_cast<char>(i * 7);
  struct Program {
    const char* name;
    std::string bytes;
  } programs[] = {{"BIG.EXE", big}, {"SMALL.COM", programStub(200)}, {"EMPTY.EXE", ""}, {"MZ.EXE", "MZ"}};
  for (const Program& p : programs) {
    writeFile(board.files + "/" + p.name, p.bytes);
    freshProgram();
    fileInHand(p.name);
    extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
    EXPECT_TRUE(bufferLines().empty()) << p.name;
    EXPECT_EQ(messageText(), "") << p.name;  // no search is announced, as for any other file
    EXPECT_EQ(headless.updates, 0) << p.name;
    EXPECT_EQ(description.lastOutcome, ExtractionOutcome::NotAnArchive) << p.name;
    FetchedDescription fetched =
        fetchDescription(descriptionSource(".EXE", p.name, board.files + "/" + p.name), board.work);
    EXPECT_EQ(fetched.outcome, ExtractionOutcome::NotAnArchive) << p.name;
  }
  setenv("PATH", oldPath.c_str(), 1);
  // The message is built only on failure, so readFile is not called on a missing file when the
  // test passes.
  EXPECT_FALSE(fs::exists(record)) << readFile(record);
}

TEST(OldArchives, ProgramsThatMimicArjHeadersCostBoundedCrcWork) {
  Board board;
  // an ARJ main header of 40 bytes whose cheap fields all look right
  std::string header = "\x60\xEA\x28\x00"s + "\x1E\x06\x01\x00\x10\x00\x02"s + std::string(23, '\x01') +
                       "NAME.ARJ\0\0"s;
  // Two mark bytes and two size bytes, then the 40 that the size 0x28 promises: 7 + 23 + 10.
  ASSERT_EQ(header.size(), 4u + 40u);
  struct Shape {
    const char* what;
    std::string repeated;
  } shapes[] = {
      {"marks with a 2600-byte size", "\x60\xEA\x28\x0A\x1E\x06"s},
      {"whole headers, every CRC wrong", header + "BAD!"},
      {"whole headers packed tight", header + "BAD!\x60\xEA"},
      // every twelfth byte starts a 2600-byte header whose cheap fields pass
      {"2600-byte headers overlapping", "\x60\xEA\x28\x0A\x1E\x06\x01\x00\x00\x00\x02\x00"s},
  };
  // Checked one by one, a 2600-byte header at every twelfth byte of the head would come to roughly
  // 14 million bytes of CRC work; the limit asserted below is 131072.
  for (const Shape& shape : shapes) {
    std::string program = programStub(64);
    while (program.size() < (65u << 10)) program += shape.repeated;
    writeFile(board.files + "/MIMIC.EXE", program);
    int fd = open((board.files + "/MIMIC.EXE").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    SelfExtracting found = selfExtracting(fd);
    close(fd);
    EXPECT_EQ(found.kind, StubbedArchive::None) << shape.what;
    // the head is read once: 64 KiB
    EXPECT_LE(found.crcBytes, 2u * (64u << 10)) << shape.what;
  }
  // a real ARJ behind such a stub is still found
  if (!haveTool("arj")) return;
  std::string arj = board.made("arj a", "TOP.ARJ", {{"FILE_ID.DIZ", Diz}});
  std::string program = programStub(64);
  for (int k = 0; k < 200; ++k) program += header + "BAD!";
  writeFile(board.files + "/REAL.EXE", program + arj);
  int fd = open((board.files + "/REAL.EXE").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  SelfExtracting found = selfExtracting(fd);
  close(fd);
  EXPECT_EQ(found.kind, StubbedArchive::Arj);
  // The ARJ starts after 64 stub bytes and 200 decoys of 48 bytes, at 9664.
  EXPECT_EQ(found.start, static_cast<std::int64_t>(program.size()));
}

TEST(OldArchives, NewUnpackersAreOnTheSameLeash) {
  Board board;
  writeFile(board.files + "/GAME.ARC", arcArchive({{"FILE_ID.DIZ", Diz}}));
  writeFile(board.files + "/GAME.ZOO", zooArchive({{"FILE_ID.DIZ", Diz}}));
  std::string bin = board.scratch.path + "/fakebin";
  fs::create_directories(bin);
  std::string oldPath = std::getenv("PATH");
  setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  // The fakes need no installed tool. Status 1 from unar is expected as damage, status 7 from
  // nomarch as a failed unpacker.
  struct Run {
    const char* archive;
    const char* tool;
    std::string body;
    ExtractionOutcome outcome;
  } runs[] = {
      // 2 GB written: stopped at 1 MiB, what it left removed
      {"GAME.ARC", "nomarch", "exec head -c 2000000000 /dev/zero > FILE_ID.DIZ", ExtractionOutcome::TooLarge},
      // every spelling and whatever else it made goes
      {"GAME.ZOO", "unar", "echo x > file_id.diz; echo y > DESC.sdi; mkdir DOCS; exit 1",
       ExtractionOutcome::ArchiveDamaged},
      {"GAME.ARC", "nomarch", "exit 7", ExtractionOutcome::UnpackerFailed},
  };
  for (const Run& r : runs) {
    writeFile(bin + "/" + r.tool, "#!/bin/sh\n" + r.body + "\n");
    fs::permissions(bin + "/" + r.tool, fs::perms::owner_all);
    freshProgram();
    fileInHand(r.archive);
    extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
    EXPECT_TRUE(bufferLines().empty()) << r.body;
    EXPECT_EQ(description.lastOutcome, r.outcome) << r.body << ": " << outcomeText(description.lastOutcome);
    EXPECT_EQ(description.lastUnpacker, std::string(r.tool));
    for (auto& e : fs::directory_iterator(".")) EXPECT_NE(e.path().filename(), "file_id.diz") << r.body;
    // Clears DOCS if it is still there, so the later runs and the final empty check do not depend
    // on it.
    fs::remove_all("DOCS");
    // The fake goes after each run, so bin is empty when PATH is narrowed to it below, and unar is
    // not found even where it is installed.
    fs::remove(bin + "/" + r.tool);
  }
  // an unpacker that is not there says which
  setenv("PATH", bin.c_str(), 1);
  freshProgram();
  fileInHand("GAME.ZOO");
  extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(description.lastOutcome, ExtractionOutcome::UnpackerMissing);
  EXPECT_EQ(outcomeText(description.lastOutcome, description.lastUnpacker), "unar not found");
  EXPECT_TRUE(workingDirectoryEmpty());
}

namespace {
std::uint32_t le32(const std::string& s, std::size_t at) {
  // Bytes go through unsigned char so that values from 0x80 up are not sign-extended, and the top
  // one is widened to 32 bits unsigned before the shift to stay clear of the sign bit.
  return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8 |
         static_cast<unsigned char>(s[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}
void set32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
}  // namespace

TEST(InProcessLeash, ADictionaryOfGigabytesIsNeverTaken) {
  if (!haveTool("bsdtar")) GTEST_SKIP() << "bsdtar is not installed";
  ScratchDir scratch;
  writeFile(scratch.path + "/FILE_ID.DIZ", Diz);
  std::string archive = scratch.path + "/BIG.7Z";
  ASSERT_EQ(std::system(("cd " + shq(scratch.path) + " && bsdtar --format 7zip --options 7zip:compression=lzma1 -cf " +
                         shq(archive) + " FILE_ID.DIZ >/dev/null 2>&1")
                            .c_str()),
            0);
  std::string bytes = readFile(archive), got;
  // The untouched archive must read first; otherwise the refusal below could come from something
  // else.
  ASSERT_EQ(readArchiveLeashed(archive, 0, got), ExtractionOutcome::Description);
  EXPECT_EQ(got, Diz);
  // The header is stored plain: its LZMA coder's properties (0x5D and the
  // dictionary size) say 1.5 GiB, and both checksums are made to agree.
  std::size_t next = 32 + le32(bytes, 12), nextLength = le32(bytes, 20);
  // The 7z start header is 32 bytes long; the search begins behind it.
  std::size_t coder = bytes.find(std::string("\x23\x03\x01\x01\x05\x5d", 6), 32);
  ASSERT_NE(coder, std::string::npos);
  ASSERT_LT(coder, next + nextLength);
  set32(bytes, coder + 6, 0x60000000u);
  // The order matters: this checksum covers the patched header and is itself stored at byte 28,
  // inside the bytes 12 to 31 that the next one covers.
  set32(bytes, 28, crc32Of(bytes.substr(next, nextLength)));
  set32(bytes, 8, crc32Of(bytes.substr(12, 20)));
  writeFile(archive, bytes);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(readArchiveLeashed(archive, 0, got), ExtractionOutcome::KilledAtMemoryLimit);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // got still held Diz from the first read, so this shows that the failed call clears it.
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(outcomeIsFailure(ExtractionOutcome::KilledAtMemoryLimit));
  EXPECT_STREQ(outcomeText(ExtractionOutcome::KilledAtMemoryLimit), "killed at its memory limit");
}
