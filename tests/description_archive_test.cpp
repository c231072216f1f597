#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "description/archive_reader.h"
#include "description/buffer.h"
#include "description/extract.h"
#include "fullscreen/description_screen.h"
#include "filelist/pass_state.h"
#include "tests/step_pass.h"
#include "filelist/pass.h"
#include "platform/ascii.h"
#include "platform/headless.h"
#include "platform/signals.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

// Archives other than ZIP and ARJ, read in-process: fixtures are made with
// bsdtar (tar, tgz, 7z), gcab (cab) and lha (lzh) at test time.

namespace {
using Lines = std::vector<std::string>;

bool haveTool(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Text that no archiver squeezes much: pseudo-random printable lines.
std::string noisyText(std::size_t length, unsigned seed = 1) {
  std::string text;
  // Unsigned arithmetic wraps, so a seed gives the same text on every run.
  unsigned state = seed;
  while (text.size() < length) {
    state = state * 1103515245u + 12345u;
    // Each group of 60 characters is 58 printable ones, a CR and an LF. The remainder of 95 added
    // to a blank covers the range from blank to tilde. The upper half of the state is used because
    // the low bits of such a generator repeat after a short cycle.
    text += (text.size() % 60 == 58)   ? '\r'
            : (text.size() % 60 == 59) ? '\n'
                                       : static_cast<char>(' ' + (state >> 16) % 95);
  }
  return text;
}

// Bytes of any value that hardly compress, so the archive stays about as large as its members and
// cuts at even steps fall inside their data.
std::string noisyBytes(std::size_t length, unsigned seed = 7) {
  std::string bytes;
  unsigned state = seed;
  while (bytes.size() < length) {
    state = state * 1103515245u + 12345u;
    bytes += static_cast<char>(state >> 16);
  }
  return bytes;
}

enum class Kind { File, Link, Folder };
struct Member {
  std::string path;
  std::string bytes;  // the file's bytes; a link's target; a folder's one file
  Kind kind = Kind::File;
};
using Members = std::vector<Member>;

struct Format {
  const char* name;
  const char* extension;
  const char* tool;
  const char* create;  // the command that makes the archive named next from the members after it
  bool holdsLinks;
};
// GoogleTest finds this by the argument's type and prints the name for a parameter instead of its
// raw bytes.
void PrintTo(const Format& format, std::ostream* out) { *out << format.name; }

// The order matters to code further down: Formats[0] is used as the plain tar and Formats[1] as
// the gzipped one.
const Format Formats[] = {
    {"tar", ".TAR", "bsdtar", "bsdtar -cf", true},
    {"tgz", ".TGZ", "bsdtar", "bsdtar -czf", true},
    {"sevenzip", ".7Z", "bsdtar", "bsdtar --format 7zip -cf", true},
    {"cab", ".CAB", "gcab", "gcab -c -z", false},
    {"lzh", ".LZH", "lha", "lha a", false},
};

// Makes the archive from the members, in their order, in a folder of its own
// under the scratch directory; returns its host path.
std::string makeArchive(const Format& format, const Members& members, const std::string& under) {
  // The counter runs on for the whole process, so several calls with the same scratch directory
  // never reuse a stage or archive name.
  static int made = 0;
  std::string stage = under + "/stage" + std::to_string(++made);
  fs::create_directories(stage);
  std::string list;
  for (const Member& m : members) {
    fs::path file = fs::path(stage) / m.path;
    // Members such as DOCS/FILE_ID.DIZ need their folder before the file can be written.
    fs::create_directories(file.parent_path());
    if (m.kind == Kind::Link)
      fs::create_symlink(m.bytes, file);
    else if (m.kind == Kind::Folder) {
      fs::create_directories(file);
      writeFile((file / "inside.txt").string(), m.bytes);
    } else
      writeFile(file.string(), m.bytes);
    // The path goes on the command line as the member gave it, so ./FILE_ID.DIZ reaches the
    // archiver with its prefix, and the archive order follows the list.
    list += ' ' + shq(m.path);
  }
  std::string archive = under + "/archive" + std::to_string(made) + format.extension;
  std::string command = "cd " + shq(stage) + " && " + format.create + ' ' + shq(archive) + list + " >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  fs::remove_all(stage);
  return archive;
}

struct Read {
  bool found;
  std::string bytes;
};
Read readFrom(const std::string& archive) {
  Read r;
  r.found = readArchiveDescription(archive, r.bytes);
  return r;
}

// The bytes are compared inside EXPECT_TRUE, not EXPECT_EQ, so that a mismatch in a large
// description does not print both texts; the size check still gives a hint.
void expectDescription(const Read& got, const std::string& expected, const std::string& what) {
  EXPECT_TRUE(got.found) << what;
  EXPECT_EQ(got.bytes.size(), expected.size()) << what;
  EXPECT_TRUE(got.bytes == expected) << what;
}
// A refusal must also leave no bytes behind, so a partial read that reports failure is caught too.
void expectNone(const Read& got, const std::string& what) {
  EXPECT_FALSE(got.found) << what;
  EXPECT_TRUE(got.bytes.empty()) << what;
}

class ArchiveFormat : public ::testing::TestWithParam<Format> {
 protected:
  // A skip in SetUp keeps the test body from running. GoogleTest builds a new fixture for each
  // test and format, so each has its own scratch directory.
  void SetUp() override {
    if (!haveTool(GetParam().tool)) GTEST_SKIP() << GetParam().tool << " is not installed";
  }
  std::string make(const Members& members) { return makeArchive(GetParam(), members, scratch.path); }
  ScratchDir scratch;
};

const std::string Diz = "THE GAME v1.0\r\nA fine game.\r\n", Sdi = "From DESC.SDI\r\n";
}  // namespace

// The table fixes the choice: only whole names at the top level count, letter case is ignored, and
// FILE_ID.DIZ wins over DESC.SDI whichever is stored first. A FILE_ID.DIZ in a folder does not
// block a DESC.SDI at the top.
TEST_P(ArchiveFormat, TakesTheTopLevelDescriptionFile) {
  struct Case {
    const char* what;
    Members members;
    const char* expected;  // null: no description
  } cases[] = {
      {"DIZ at the top", {{"GAME.EXE", std::string(5000, 'g')}, {"FILE_ID.DIZ", Diz}}, "diz"},
      {"lower case", {{"file_id.diz", Diz}}, "diz"},
      {"mixed case", {{"File_Id.Diz", Diz}}, "diz"},
      {"stored as ./FILE_ID.DIZ", {{"./FILE_ID.DIZ", Diz}}, "diz"},
      {"DESC.SDI alone", {{"Desc.Sdi", Sdi}}, "sdi"},
      {"both, DESC.SDI first", {{"DESC.SDI", Sdi}, {"FILE_ID.DIZ", Diz}}, "diz"},
      {"both, FILE_ID.DIZ first", {{"FILE_ID.DIZ", Diz}, {"DESC.SDI", Sdi}}, "diz"},
      {"DIZ only in a folder", {{"README.TXT", "x"}, {"DOCS/FILE_ID.DIZ", Diz}}, nullptr},
      {"DIZ in a folder, DESC.SDI at the top", {{"DOCS/FILE_ID.DIZ", Diz}, {"DESC.SDI", Sdi}}, "sdi"},
      {"a name that only begins like it", {{"FILE_ID.DIZ.BAK", Diz}, {"XFILE_ID.DIZ", Diz}}, nullptr},
      {"a folder named FILE_ID.DIZ", {{"FILE_ID.DIZ", Diz, Kind::Folder}}, nullptr},
      {"neither", {{"README.TXT", Diz}}, nullptr},
  };
  for (const Case& c : cases) {
    Read got = readFrom(make(c.members));
    if (!c.expected)
      expectNone(got, c.what);
    else
      expectDescription(got, std::string(c.expected) == "diz" ? Diz : Sdi, c.what);
  }
  // the bytes come as they are; the loader deals with control bytes and ^Z
  std::string raw = "A\0B\x1a\x1b[2J\xb0\xff\r\nEND"s;
  // The text is an s literal, which keeps its full length, so the zero byte after the A does not
  // end it early.
  expectDescription(readFrom(make({{"FILE_ID.DIZ", raw}})), raw, "raw bytes");
  // an empty description file is found, and is empty
  expectDescription(readFrom(make({{"FILE_ID.DIZ", ""}})), "", "empty");
}

TEST_P(ArchiveFormat, LinksAreNeverTaken) {
  if (!GetParam().holdsLinks) GTEST_SKIP() << GetParam().name << " does not hold links";
  // Following this link inside the archive would give Diz, so an empty result shows that the link
  // itself was refused.
  expectNone(readFrom(make({{"REAL.TXT", Diz}, {"FILE_ID.DIZ", "REAL.TXT", Kind::Link}})), "link to a member");
  expectNone(readFrom(make({{"FILE_ID.DIZ", "/etc/passwd", Kind::Link}})), "link out of the archive");
  // A refused link does not end the search; the DESC.SDI behind it is still taken.
  expectDescription(readFrom(make({{"FILE_ID.DIZ", "/etc/passwd", Kind::Link}, {"DESC.SDI", Sdi}})), Sdi,
                    "a link passed over for DESC.SDI");
}

TEST_P(ArchiveFormat, AHugeMemberIsNoDescription) {
  std::string huge;
  huge.reserve(50u << 20);
  while (huge.size() < (50u << 20)) huge += "A line of a description that goes on and on....\r\n";
  expectNone(readFrom(make({{"FILE_ID.DIZ", huge}})), "50 MB FILE_ID.DIZ");
  // An oversized FILE_ID.DIZ is treated differently from a link: the good DESC.SDI stored before
  // it is not used in its place.
  expectNone(readFrom(make({{"DESC.SDI", Sdi}, {"FILE_ID.DIZ", huge}})), "50 MB FILE_ID.DIZ after DESC.SDI");
}

TEST_P(ArchiveFormat, ACutArchiveNeverGivesPartOfADescription) {
  // cut inside the only member: nothing
  std::string long_ = noisyText(64 * 1024);
  std::string whole = readFile(make({{"FILE_ID.DIZ", long_}}));
  std::string cut = scratch.path + "/CUT" + GetParam().extension;
  // The text hardly compresses, so the middle of the archive lies inside the member's data.
  writeFile(cut, whole.substr(0, whole.size() / 2));
  expectNone(readFrom(cut), "cut in the middle");

  // cut anywhere: the whole description or nothing
  std::string diz = noisyText(8 * 1024, 3);
  // OTHER.BIN follows the description and is eight times as long, so many of the cuts below fall
  // behind the description in formats that store members one after another.
  whole = readFile(make({{"FILE_ID.DIZ", diz}, {"OTHER.BIN", noisyBytes(64 * 1024)}}));
  // The step gives at most 23 cuts, beginning with an empty file, and the added 1 keeps it from
  // being zero. With 70,000 bytes the step is 3,044 and the last cut is at 66,968.
  for (std::size_t at = 0; at < whole.size(); at += whole.size() / 23 + 1) {
    writeFile(cut, whole.substr(0, at));
    Read got = readFrom(cut);
    // Both outcomes are allowed because the formats differ: a tar can be read from the front,
    // while a 7-Zip archive needs the directory at its end.
    if (got.found)
      EXPECT_TRUE(got.bytes == diz) << "cut at " << at << " of " << whole.size();
    else
      EXPECT_TRUE(got.bytes.empty());
  }
}

// The third argument names the tests after the format. GoogleTest wants these names unique and
// free of punctuation, which is a rule for new entries in Formats.
INSTANTIATE_TEST_SUITE_P(Formats, ArchiveFormat, ::testing::ValuesIn(Formats),
                         [](const ::testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

TEST(ArchiveMembers, DevicesFifosAndHardLinksNeverCount) {
  if (!haveTool("bsdtar")) GTEST_SKIP() << "bsdtar is not installed";
  ScratchDir scratch;
  // Bare names and names under scratch.path have to mean the same files here, so the test relies
  // on the scratch directory being the working directory.
  writeFile("sdi", Sdi);
  writeFile("diz", Diz);
  // an mtree description makes members that no plain user could put on disk
  fs::create_directories("empty");
  const char* kinds[] = {"type=char device=native,1,3", "type=block device=native,8,0", "type=fifo", "type=dir"};
  for (const char* create : {"bsdtar -cf", "bsdtar -czf", "bsdtar --format 7zip -cf"})
    for (const char* kind : kinds) {
      // DESC.SDI first: a FILE_ID.DIZ taken after it would win
      std::string spec = "#mtree\nDESC.SDI type=file mode=0644 contents=" + scratch.path + "/sdi\nFILE_ID.DIZ " +
                         std::string(kind) + " mode=0644\n";
      writeFile("spec", spec);
      std::string archive = scratch.path + "/types.x";
      // The archiver takes its members from the specification, not from the disk. It runs in an
      // empty folder, where no file of the same name lies beside it, so the scratch path has to be
      // an absolute one.
      std::string command = "cd empty && " + std::string(create) + ' ' + archive + " @../spec >/dev/null 2>&1";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      expectDescription(readFrom(archive), Sdi, std::string(create) + " " + kind);
    }
  // a tar hard link carries no bytes of its own
  fs::create_hard_link("diz", "FILE_ID.DIZ");
  ASSERT_EQ(std::system("bsdtar -cf hard.tar diz FILE_ID.DIZ"), 0);
  // The listing is checked first: if tar had stored a second full copy, the next line would test
  // something else.
  ASSERT_EQ(shellOutput("bsdtar -tvf hard.tar").find("FILE_ID.DIZ link to diz") != std::string::npos, true);
  expectNone(readFrom(scratch.path + "/hard.tar"), "hard link");
}

TEST(ArchiveMembers, OneMebibyteIsTheMostReadOfADescription) {
  if (!haveTool("bsdtar")) GTEST_SKIP() << "bsdtar is not installed";
  ScratchDir scratch;
  // noisyText adds one character at a time, so the length is exact and the two checks lie on
  // either side of the limit.
  std::string most = noisyText(ArchiveDescriptionLimit);
  expectDescription(readFrom(makeArchive(Formats[0], {{"FILE_ID.DIZ", most}}, scratch.path)), most, "exactly 1 MiB");
  expectNone(readFrom(makeArchive(Formats[1], {{"FILE_ID.DIZ", most + "x"}}, scratch.path)), "one byte more");
}

TEST(ArchiveMembers, PaddingAfterTheLastMemberKeepsTheDescription) {
  // uploads by XMODEM and files from CP/M end in ^Z up to a 128-byte record
  ScratchDir scratch;
  for (const Format& format : Formats) {
    // A missing tool leaves out its own format only, so the test still covers the others.
    if (!haveTool(format.tool)) continue;
    for (const Members& members : {Members{{"README.TXT", "x"}, {"FILE_ID.DIZ", Diz}}, Members{{"DESC.SDI", Sdi}}}) {
      std::string archive = makeArchive(format, members, scratch.path);
      std::string bytes = readFile(archive);
      // early LHA writers put no end mark before the padding, which libarchive
      // then reads as a broken header
      if (std::string(format.name) == "lzh" && bytes.back() == 0) bytes.pop_back();
      // Between 1 and 128 bytes are added. An archive of 300 bytes has 44 in its last record and
      // gets 84 more, which makes 384; one that already fills its records gets a whole record of
      // padding.
      writeFile(archive, bytes + std::string(128 - bytes.size() % 128, '\x1a'));
      // In both member lists the description stands last, so the padding follows it directly.
      expectDescription(readFrom(archive), members.back().bytes, format.name);
    }
  }
}

TEST(ArchiveMembers, EncryptedSevenZipGivesNothing) {
  std::string sevenZip = haveTool("7zz") ? "7zz" : haveTool("7z") ? "7z" : "";
  if (sevenZip.empty()) GTEST_SKIP() << "no 7-Zip to make an encrypted archive";
  ScratchDir scratch;
  writeFile("FILE_ID.DIZ", Diz);
  writeFile("DESC.SDI", Sdi);
  // The second set of options encrypts the directory as well, so there even the member names
  // cannot be read.
  for (const char* options : {"-pSECRET", "-pSECRET -mhe=on"}) {
    // The a command adds to an archive that exists, so the one from the round before has to go.
    fs::remove("locked.7z");
    std::string command = sevenZip + " a " + options + " locked.7z FILE_ID.DIZ DESC.SDI </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    auto start = std::chrono::steady_clock::now();
    expectNone(readFrom(scratch.path + "/locked.7z"), options);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "no password is waited for";
  }
}

namespace {
// RAR archives cannot be made with the tools of this system; stored (method
// 0x30) RAR 1.5-4.x archives are simple enough to write here.

std::string le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }
std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// A block: its CRC (the low half of the CRC-32 of the rest), type, flags, size.
std::string rarBlock(int type, unsigned flags, const std::string& rest) {
  // The 7 counts the fixed part of a block: two bytes each for CRC, flags and size and one for the
  // type. With six bytes of rest the stored size is 13.
  std::string body = std::string(1, static_cast<char>(type)) + le16(flags) + le16(7 + rest.size()) + rest;
  return le16(crc32Of(body) & 0xFFFF) + body;
}

struct RarMember {
  std::string name;  // as stored: DOS archivers separate folders with '\'
  std::string data;  // a link's target for a link
  enum { File, Folder, Link, Encrypted, SplitAfter } kind = File;
  // The default keeps all of the data, since substr cuts nothing at npos. Kinds other than
  // SplitAfter ignore this field.
  std::size_t stored = std::string::npos;  // bytes of data in this volume (SplitAfter)
};

std::string rarArchive(const std::vector<RarMember>& members, bool volume = false) {
  // The s literal is needed because the signature ends in a zero byte, which a plain literal would
  // lose.
  std::string rar = "Rar!\x1a\x07\x00"s;
  rar += rarBlock(0x73, volume ? 0x0101 : 0, std::string(6, '\0'));
  for (const RarMember& m : members) {
    std::string data = m.kind == RarMember::SplitAfter ? m.data.substr(0, m.stored) : m.data;
    unsigned flags = 0x8000;
    // Only the flag is set and the data stay readable, so a reader that ignored the flag would
    // hand out the description.
    if (m.kind == RarMember::Encrypted) flags |= 0x0004;
    if (m.kind == RarMember::SplitAfter) flags |= 0x0002;
    int hostOs = m.kind == RarMember::Link ? 3 : 0;  // links exist only in archives made on Unix
    uint32_t attributes = m.kind == RarMember::Folder ? 0x10 : m.kind == RarMember::Link ? 0120777 : 0x20;
    // The stored size comes first and the full size second. They differ only for a split member:
    // Diz cut at 10 is written as 10 and 29. The fields are read by position, so their order must
    // stay.
    std::string header = le32(data.size()) + le32(m.data.size()) + static_cast<char>(hostOs) + le32(crc32Of(data)) +
                         le32(0x1C6F6000) + static_cast<char>(20) + static_cast<char>(0x30) + le16(m.name.size()) +
                         le32(attributes) + m.name;
    rar += rarBlock(0x74, flags, header) + data;
  }
  return rar + rarBlock(0x7B, 0x4000, "");
}

std::string vint(uint64_t v) {
  // Seven bits go into each byte, lowest first, and the top bit says that more follow: 300 becomes
  // AC 02. The loop tests at its end so that 0 still gives one byte.
  std::string bytes;
  do {
    bytes += static_cast<char>((v & 0x7F) | (v > 0x7F ? 0x80 : 0));
    v >>= 7;
  } while (v);
  return bytes;
}

// A RAR 5 header: CRC-32 of what follows it, its size, then the fields.
std::string rar5Header(const std::string& fields) {
  // The size counts the fields alone, while the CRC covers the size as well, so the size has to be
  // put in front before the sum is taken.
  std::string sized = vint(fields.size()) + fields;
  return le32(crc32Of(sized)) + sized;
}

// Takes the same member list as rarArchive so that one test can run both. Encrypted has no effect
// here; such a member would be written as an ordinary file.
std::string rar5Archive(const std::vector<RarMember>& members, bool volume = false) {
  std::string rar = "Rar!\x1a\x07\x01\x00"s;
  rar += rar5Header(vint(1) + vint(0) + vint(volume ? 1 : 0));
  for (const RarMember& m : members) {
    std::string data = m.kind == RarMember::SplitAfter ? m.data.substr(0, m.stored) : m.data;
    bool link = m.kind == RarMember::Link;
    std::string extra;
    if (link) {  // a file system redirection record: a Unix symbolic link
      std::string record = vint(5) + vint(1) + vint(0) + vint(m.data.size()) + m.data;
      extra = vint(record.size()) + record;
      // The link's target now lies in the header's extra record, so no data may follow the header,
      // and the sizes below must come out as 0.
      data.clear();
    }
    // These flags decide which fields follow. The bit for the extra record and the optional size
    // field below both depend on extra being empty or not, and must stay in step.
    unsigned headerFlags = 0x0002 | (extra.empty() ? 0 : 0x0001) | (m.kind == RarMember::SplitAfter ? 0x0010 : 0);
    unsigned fileFlags = 0x0004 | (m.kind == RarMember::Folder ? 0x0001 : 0);
    uint64_t attributes = m.kind == RarMember::Folder ? 0x10 : link ? 0120777 : 0x20;
    std::string fields = vint(2) + vint(headerFlags) + (extra.empty() ? "" : vint(extra.size())) + vint(data.size()) +
                         vint(fileFlags) + vint(link ? 0 : m.data.size()) + vint(attributes) +
                         le32(crc32Of(link ? "" : m.data)) + vint(0) + vint(link ? 1 : 0) + vint(m.name.size()) +
                         m.name + extra;
    rar += rar5Header(fields) + data;
  }
  return rar + rar5Header(vint(5) + vint(0) + vint(0));
}
}  // namespace

TEST(ArchiveMembers, RarArchivesMadeByHand) {
  ScratchDir scratch;
  using Builder = std::string (*)(const std::vector<RarMember>&, bool);
  for (auto [version, build] : {std::pair<const char*, Builder>{"RAR 4", rarArchive}, {"RAR 5", rar5Archive}}) {
    auto read = [&, build = build](const std::vector<RarMember>& members, bool volume = false) {
      writeFile("GAME.RAR", build(members, volume));
      return readFrom(scratch.path + "/GAME.RAR");
    };
    SCOPED_TRACE(version);
    // the builder makes what libarchive reads: the known case first
    expectDescription(read({{"GAME.EXE", "MZ"}, {"FILE_ID.DIZ", Diz}}), Diz, "DIZ at the top");
    expectDescription(read({{"file_id.diz", Diz}}), Diz, "lower case");
    expectDescription(read({{"DESC.SDI", Sdi}, {"FILE_ID.DIZ", Diz}}), Diz, "both");
    std::string folder = std::string(version) == "RAR 4" ? "DOCS\\FILE_ID.DIZ" : "DOCS/FILE_ID.DIZ";
    expectDescription(read({{folder, Diz}, {"DESC.SDI", Sdi}}), Sdi, "DIZ in a folder, DESC.SDI at the top");
    expectNone(read({{folder, Diz}}), "DIZ only in a folder");
    expectNone(read({{"FILE_ID.DIZ", "", RarMember::Folder}}), "a folder named FILE_ID.DIZ");
    expectNone(read({{"FILE_ID.DIZ", "/etc/passwd", RarMember::Link}}), "a link");
    expectDescription(read({{"FILE_ID.DIZ", "/etc/passwd", RarMember::Link}, {"DESC.SDI", Sdi}}), Sdi,
                      "a link passed over");
    // a description continued in the next volume cannot be read whole; one
    // that lies whole in this volume can
    expectNone(read({{"FILE_ID.DIZ", Diz, RarMember::SplitAfter, 10}}, true), "split over volumes");
    expectDescription(read({{"FILE_ID.DIZ", Diz}, {"GAME.EXE", "MZ and more", RarMember::SplitAfter, 4}}, true), Diz,
                      "whole in the first volume");
    // cut anywhere: the whole description or nothing
    std::string whole = build({{"FILE_ID.DIZ", Diz}, {"GAME.EXE", noisyBytes(4000)}}, false);
    for (std::size_t at = 0; at < whole.size(); at += 7) {
      writeFile("CUT.RAR", whole.substr(0, at));
      Read got = readFrom(scratch.path + "/CUT.RAR");
      if (got.found) {
        EXPECT_TRUE(got.bytes == Diz) << "cut at " << at;
      }
    }
  }
  expectNone(readFrom((writeFile("LOCKED.RAR", rarArchive({{"FILE_ID.DIZ", Diz, RarMember::Encrypted}})),
                       scratch.path + "/LOCKED.RAR")),
             "encrypted RAR 4 member");
  std::string locked;
  EXPECT_EQ(readArchiveLeashed(scratch.path + "/LOCKED.RAR", 0, locked), ExtractionOutcome::ArchiveEncrypted);
}

namespace {
// A member by its stored name, with the folder it lies in ("./", "DOCS/").
using Named = std::vector<std::pair<std::string, std::string>>;

// An LHA archive with level-0 headers and every member stored (-lh0-):
// lha itself keeps one member of a name.
std::string lzhArchive(const Named& members) {
  std::string out;
  for (const auto& [name, data] : members) {
    std::string header = "-lh0-" + le32(data.size()) + le32(data.size()) + le16(0x6000) + le16(0x1821) + "\x20"s +
                         '\0' + static_cast<char>(name.size()) + name + le16(crc16(data));
    unsigned sum = 0;
    for (unsigned char b : header) sum += b;
    out += static_cast<char>(header.size()) + std::string(1, static_cast<char>(sum & 0xFF)) + header + data;
  }
  return out + '\0';
}

// An archive bsdtar writes (tar, tgz, 7z) holding these names in this order,
// duplicates included: each member is staged in a folder of its own, which
// a substitution turns into the folder it is to have.
std::string bsdtarArchive(const std::string& options, const Named& members, const std::string& under) {
  static int made = 0;
  std::string stage = under + "/named" + std::to_string(++made), list, rename;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const std::string& name = members[i].first;
    std::size_t slash = name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1;
    std::string folder = "m" + std::to_string(i);
    fs::create_directories(stage + "/" + folder);
    writeFile(stage + "/" + folder + "/" + name.substr(slash), members[i].second);
    list += ' ' + shq(folder + "/" + name.substr(slash));
    rename += " -s " + shq(",^" + folder + "/," + name.substr(0, slash) + ",");
  }
  std::string archive = stage + ".archive";
  std::string command = "cd " + shq(stage) + " && bsdtar " + options + ' ' + shq(archive) + rename + list;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return archive;
}
}  // namespace

// The member an unpacker would leave last on the disk: the last top-level
// FILE_ID.DIZ, else the last DESC.SDI, else the last FILE_ID.ANS, in every
// format read with libarchive.
TEST(ArchiveMembers, TheLastTopLevelDescriptionFileWins) {
  ScratchDir scratch;
  struct Case {
    const char* what;
    Named members;
    const char* expected;  // null: no description
    bool ansi = false;
  } cases[] = {
      {"two at the top", {{"FILE_ID.DIZ", "first\r\n"}, {"FILE_ID.DIZ", "second\r\n"}}, "second\r\n"},
      {"two spellings", {{"file_id.diz", "first\r\n"}, {"FILE_ID.DIZ", "second\r\n"}}, "second\r\n"},
      {"the later one in ./", {{"FILE_ID.DIZ", "top\r\n"}, {"./FILE_ID.DIZ", "dot\r\n"}}, "dot\r\n"},
      {"the earlier one in ./", {{"./FILE_ID.DIZ", "dot\r\n"}, {"FILE_ID.DIZ", "top\r\n"}}, "top\r\n"},
      {"the later one in a folder", {{"FILE_ID.DIZ", "top\r\n"}, {"DOCS/FILE_ID.DIZ", "deep\r\n"}}, "top\r\n"},
      {"a trailing blank is another name", {{"FILE_ID.DIZ", "top\r\n"}, {"FILE_ID.DIZ ", "blank\r\n"}}, "top\r\n"},
      {"DESC.SDI twice", {{"DESC.SDI", "first\r\n"}, {"README.TXT", "x"}, {"DESC.SDI", "second\r\n"}}, "second\r\n"},
      {"FILE_ID.DIZ before two DESC.SDI",
       {{"DESC.SDI", "sdi\r\n"}, {"FILE_ID.DIZ", "diz\r\n"}, {"DESC.SDI", "sdi 2\r\n"}},
       "diz\r\n"},
      {"FILE_ID.ANS twice", {{"FILE_ID.ANS", "\x1b[1mone"}, {"FILE_ID.ANS", "\x1b[1mtwo"}}, "\x1b[1mtwo", true},
      {"only in folders", {{"DOCS/FILE_ID.DIZ", "a\r\n"}, {"DOCS/FILE_ID.DIZ", "b\r\n"}}, nullptr},
  };
  struct Maker {
    const char* name;
    bool available;
    std::function<std::string(const Named&)> make;
  };
  auto written = [&](const char* name, const std::string& bytes) {
    writeFile(scratch.path + "/" + name, bytes);
    return scratch.path + "/" + name;
  };
  // libarchive takes a RAR 4 header that repeats the name before it for the
  // next part of the same member: a member of another name keeps them apart
  auto rar = [](std::string (*build)(const std::vector<RarMember>&, bool), const Named& members) {
    std::vector<RarMember> rarMembers;
    for (const auto& [name, data] : members) {
      if (build == rarArchive && !rarMembers.empty() && rarMembers.back().name == name)
        rarMembers.push_back({"GAME.EXE", "MZ"});
      rarMembers.push_back({name, data});
    }
    return build(rarMembers, false);
  };
  bool bsdtar = haveTool("bsdtar");
  const Maker makers[] = {
      {"tar", bsdtar, [&](const Named& m) { return bsdtarArchive("--format ustar -cf", m, scratch.path); }},
      {"tgz", bsdtar, [&](const Named& m) { return bsdtarArchive("--format ustar -czf", m, scratch.path); }},
      {"7z", bsdtar, [&](const Named& m) { return bsdtarArchive("--format 7zip -cf", m, scratch.path); }},
      {"lzh", true, [&](const Named& m) { return written("GAME.LZH", lzhArchive(m)); }},
      {"rar", true, [&](const Named& m) { return written("GAME.RAR", rar(rarArchive, m)); }},
      {"rar5", true, [&](const Named& m) { return written("GAME.RAR", rar(rar5Archive, m)); }},
  };
  for (const Maker& maker : makers) {
    if (!maker.available) {
      std::printf("bsdtar is not installed: no %s archive is made\n", maker.name);
      continue;
    }
    for (const Case& c : cases) {
      std::string archive = maker.make(c.members), bytes;
      bool ansi = false;
      ExtractionOutcome outcome = readArchiveAt(archive, 0, bytes, nullptr, &ansi);
      std::string what = std::string(maker.name) + ": " + c.what;
      if (!c.expected) {
        EXPECT_EQ(outcome, ExtractionOutcome::NoDescription) << what;
        continue;
      }
      EXPECT_EQ(outcome, ExtractionOutcome::Description) << what;
      EXPECT_EQ(bytes, c.expected) << what;
      EXPECT_EQ(ansi, c.ansi) << what;
      // the leashed read, in the program or in the reader program, takes the same
      std::string leashed;
      EXPECT_EQ(readArchiveLeashed(archive, 0, leashed), outcome) << what;
      EXPECT_EQ(leashed, bytes) << what;
    }
  }
}

TEST(ArchiveMembers, WhatIsNoArchiveGivesNothing) {
  ScratchDir scratch;
  writeFile("junk.7z", noisyBytes(3000));
  writeFile("empty.cab", "");
  writeFile("text.tar", Diz);
  // Nothing writes to this FIFO, so a plain blocking open for reading would hang the test instead
  // of failing it.
  ASSERT_EQ(mkfifo("fifo.lzh", 0600), 0);
  fs::create_directories("folder.rar");
  for (const char* name : {"junk.7z", "empty.cab", "text.tar", "fifo.lzh", "folder.rar", "missing.tgz"})
    expectNone(readFrom(scratch.path + "/" + name), name);
  // ZIP goes to unzip only: a ZIP under another name is not read here
  if (haveTool("zip")) {
    writeFile("FILE_ID.DIZ", Diz);
    ASSERT_EQ(std::system("zip -q zipped.cab FILE_ID.DIZ"), 0);
    // The member has the right name and good text, so the refusal can only come from the ZIP
    // format.
    expectNone(readFrom(scratch.path + "/zipped.cab"), "zipped.cab");
  }
  // the extension does not choose the format: a tar named .LZH is read
  if (haveTool("bsdtar")) {
    std::string tar = makeArchive(Formats[0], {{"FILE_ID.DIZ", Diz}}, scratch.path);
    fs::rename(tar, scratch.path + "/tar.lzh");
    expectDescription(readFrom(scratch.path + "/tar.lzh"), Diz, "tar.lzh");
  }
}

TEST(ArchiveMembers, ALongReadCallsForTheScreenOnce) {
  if (!haveTool("bsdtar") || !haveTool("truncate")) GTEST_SKIP() << "bsdtar or truncate is not installed";
  ScratchDir scratch;
  fs::create_directories("in");
  writeFile("in/FILE_ID.DIZ", Diz);
  // 400 MB of zeros, gzipped: cheap to store, slow to read through
  ASSERT_EQ(std::system("cd in && truncate -s 400M ZEROS.BIN && bsdtar --format ustar -czf ../first.tgz FILE_ID.DIZ "
                        "ZEROS.BIN && bsdtar --format ustar -czf ../none.tgz ZEROS.BIN && rm ZEROS.BIN"),
            0);
  static int calls;
  auto count = [] { ++calls; };
  std::string bytes;
  calls = 0;
  EXPECT_FALSE(readArchiveDescription(scratch.path + "/none.tgz", bytes, count));
  EXPECT_EQ(calls, 1);
  // a later FILE_ID.DIZ would take the place of the first: the read goes on
  // to the end, and calls once there too
  calls = 0;
  EXPECT_TRUE(readArchiveDescription(scratch.path + "/first.tgz", bytes, count));
  EXPECT_EQ(bytes, Diz);
  EXPECT_EQ(calls, 1);
}

namespace {
// A scratch board: drive C is the scratch directory, archives lie in
// C:\FILES\, and the program works in <scratch>/work.
struct Board {
  ScratchDir scratch;
  std::string files, work;
  Board() {
    freshProgram();
    setAttribute(0x3F);
    clearScreen();
    files = scratch.path + "/FILES";
    work = scratch.path + "/work";
    fs::create_directories(files);
    fs::create_directories(work);
    // Relative names in the tests below mean the work folder from here on, which is what lets them
    // check that extraction leaves nothing there.
    fs::current_path(work);
    setenv("REZEVORI_DRIVES", ("C=" + scratch.path).c_str(), 1);
  }
  // The variable belongs to the whole process, and a later test must not find drive C on a
  // directory of this one.
  ~Board() { unsetenv("REZEVORI_DRIVES"); }
  // C:\FILES\<name> from the members, in the format of the format.
  void archive(const Format& format, const std::string& name, const Members& members) {
    // The archive is made under a name that fits its format and then renamed, so a test can give a
    // tar any extension it likes.
    fs::rename(makeArchive(format, members, scratch.path), files + "/" + name);
  }
};

void fileInHand(const std::string& name, const std::string& downloadPath = "C:\\FILES\\") {
  std::snprintf(description.fileName, sizeof description.fileName, "%s", name.c_str());
  std::memset(description.archiveExtension, 0, sizeof description.archiveExtension);
  if (auto dot = name.find('.'); dot != std::string::npos)
    std::snprintf(description.archiveExtension, sizeof description.archiveExtension, "%s", name.c_str() + dot);
  std::snprintf(stepPass().entry.ArchivePath, sizeof stepPass().entry.ArchivePath, "%s%s", downloadPath.c_str(), name.c_str());
}

// For a string of blanks only, the search gives npos, and adding 1 wraps it to 0, so the result is
// empty.
std::string trimmed(std::string s) { return s.substr(0, s.find_last_not_of(' ') + 1); }
std::string messageText() { return trimmed(rowText(22, 6, 74)); }

Lines bufferLines() {
  // Empty lines at the end are dropped, but one between two filled lines stays and counts in
  // comparisons.
  Lines lines;
  for (int n = 0; n < DescriptionLines; ++n) lines.emplace_back(description.DescriptionBuffer[n]);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The order of a directory listing is not fixed, so the result suits comparison with a single
// name; longer lists would need sorting.
std::vector<std::string> entriesOf(const std::string& folder) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

// What the same bytes give when loaded as an unpacked file.
Lines loadedAsAFile(const std::string& bytes, DescriptionFormat format) {
  // The expected lines come from the program's own loader, so the tests compare two ways in and do
  // not repeat its rules for control bytes and long lines.
  FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  loadDescription(f, format);
  std::fclose(f);
  Lines lines = bufferLines();
  // The buffer is emptied so that a later extraction which loads nothing cannot pass on what was
  // left here.
  clearDescription();
  return lines;
}

const char* Searching = "Searching For FILE_ID.DIZ or DESC.SDI";
const char* Found = "FOUND Description file..attempting to Extract Data!!!";
const Format& Tar = Formats[0];
}  // namespace

TEST(ArchiveExtraction, OnTheScreenAsForAZip) {
  if (!haveTool("bsdtar")) GTEST_SKIP() << "bsdtar is not installed";
  std::string diz = "THE GAME v1.0\r\nA fine\x1b[5m game.\r\n" + std::string(60, 'w') + "\r\n";
  for (DescriptionFormat format : {LineByLine, Joined}) {
    Board board;
    board.archive(Tar, "GAME.TAR", {{"FILE_ID.DIZ", diz}});
    writeFile("DESC.SDI", "LEFT LYING\r\n");  // the working directory plays no part
    Lines expected = loadedAsAFile(diz, format);
    description.descriptionFormat = format;
    fileInHand("GAME.TAR");
    extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
    EXPECT_EQ(bufferLines(), expected);
    EXPECT_EQ(messageText(), Found);
    EXPECT_EQ(headless.updates, 0);  // a quick read needs no screen update on the way
    for (int row = 16; row <= 20; ++row) {
      std::string line = row - 16 < static_cast<int>(expected.size()) ? expected[row - 16] : "";
      EXPECT_EQ(trimmed(rowText(row, 35, 78)), trimmed(line)) << "row " << row;
    }
    EXPECT_EQ(cursorColumn(), 35);
    EXPECT_EQ(cursorRow(), 16);
    EXPECT_EQ(entriesOf("."), (std::vector<std::string>{"DESC.SDI"}));
    EXPECT_EQ(readFile("DESC.SDI"), "LEFT LYING\r\n");
    EXPECT_EQ(entriesOf(board.files), (std::vector<std::string>{"GAME.TAR"}));
  }
}

TEST(ArchiveExtraction, ExtensionsInAnyCaseAndZipAsItWas) {
  if (!haveTool("bsdtar")) GTEST_SKIP() << "bsdtar is not installed";
  Board board;
  struct Case {
    const char* name;
    bool read;  // read in-process, with the search message
  } cases[] = {
      {"GAME.TAR", true}, {"game.tar", true}, {"Game.Tgz", true},  {"G.lzh", true},   {"G.LHA", true}, {"G.rar", true},
      {"G.7z", true},     {"G.Cab", true},    {"G.TAR.GZ", false}, {"G.TARX", false}, {"G.7", false},  {"TAR", false},
  };
  for (const Case& c : cases) {
    board.archive(Tar, c.name, {{"FILE_ID.DIZ", Diz}});
    freshProgram();
    fileInHand(c.name);
    extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
    EXPECT_EQ(messageText(), c.read ? Found : "") << c.name;
    EXPECT_EQ(bufferLines(), c.read ? (Lines{"THE GAME v1.0", "A fine game."}) : Lines{}) << c.name;
  }
  // an archive without a description leaves the search message, as a ZIP does
  board.archive(Tar, "NONE.7Z", {{"README.TXT", Diz}});
  freshProgram();
  fileInHand("NONE.7Z");
  extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
  EXPECT_EQ(messageText(), Searching);
  EXPECT_TRUE(bufferLines().empty());
  // a lower-case .zip still runs no unpacker and shows no message
  fs::copy_file(board.files + "/NONE.7Z", board.files + "/game.zip");
  freshProgram();
  fileInHand("game.zip");
  extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
  EXPECT_EQ(messageText(), "");
}

TEST(ArchiveExtraction, AStopSignalEndsTheReadAndTheProgram) {
  if (!haveTool("bsdtar")) GTEST_SKIP() << "bsdtar is not installed";
  Board board;
  board.archive(Tar, "GAME.TAR", {{"FILE_ID.DIZ", Diz}});
  std::string bytes;
  setStopRequested(true);
  EXPECT_FALSE(readArchiveDescription(board.files + "/GAME.TAR", bytes));
  fileInHand("GAME.TAR");
  int status = -1;
  try {
    extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
  } catch (const ProgramEnd& end) {
    status = end.status;
  }
  setStopRequested(false);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(bufferLines().empty());
  EXPECT_TRUE(readArchiveDescription(board.files + "/GAME.TAR", bytes));
}

TEST(ArchiveExtraction, ANameThatLeavesTheFolderIsNotRead) {
  if (!haveTool("bsdtar")) GTEST_SKIP() << "bsdtar is not installed";
  Board board;
  fs::create_directories(board.files + "/SUB");
  fs::rename(makeArchive(Tar, {{"FILE_ID.DIZ", Diz}}, board.scratch.path), board.files + "/SUB/GAME.TAR");
  for (const char* name : {"SUB\\GAME.TAR", "SUB/GAME.TAR"}) {
    freshProgram();
    fileInHand(name);
    extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
    EXPECT_EQ(messageText(), Searching) << name;
    EXPECT_TRUE(bufferLines().empty()) << name;
  }
  // a path cut short names some other file
  fs::copy_file(board.files + "/SUB/GAME.TAR", board.files + "/SUB/GAME.TA");
  freshProgram();
  fileInHand("GAME.TAR", "C:\\FILES\\SUB\\");
  stepPass().entry.ArchivePath[std::strlen(stepPass().entry.ArchivePath) - 1] = 0;
  extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
  EXPECT_TRUE(bufferLines().empty());
}

// Real archives of the period, when the board's material is at hand.
TEST(ArchiveRealData, DescriptionsOfRealArchives) {
  if (std::string missing = missingRealData(); !missing.empty()) GTEST_SKIP() << missing;
  const fs::path real = realDataDir();
  int archives = 0;
  for (const char* folder : {"lzh", "rar", "7z", "cab", "tar"}) {
    if (!fs::is_directory(real / folder)) continue;
    for (auto& e : fs::directory_iterator(real / folder)) {
      std::string name = e.path().filename().string();
      std::string dot = name.find('.') == std::string::npos ? "" : name.substr(name.find('.'));
      if (!readsInProcess(dot.c_str())) continue;
      ++archives;
      // the description as it was pulled out by hand: ARCHIVE!MEMBER
      std::string expectedDiz, expectedSdi;
      for (const char* extracted : {"diz/extracted-other", "diz/extracted"}) {
        if (!fs::is_directory(real / extracted)) continue;
        for (auto& d : fs::directory_iterator(real / extracted)) {
          std::string file = d.path().filename().string();
          if (file.rfind(name + "!", 0) != 0) continue;
          std::string member = file.substr(name.size() + 1);
          if (equalNoCase(member.c_str(), "FILE_ID.DIZ")) expectedDiz = readFile(d.path().string());
          if (equalNoCase(member.c_str(), "DESC.SDI")) expectedSdi = readFile(d.path().string());
        }
      }
      Read got = readFrom(e.path().string());
      if (!expectedDiz.empty())
        expectDescription(got, expectedDiz, name);
      else if (!expectedSdi.empty())
        expectDescription(got, expectedSdi, name);
      else
        expectNone(got, name);

      // and through the editor's extraction, as the sysop sees it
      Board board;
      fs::copy_file(e.path(), board.files + "/" + upperAscii(name));
      Lines expected = got.found ? loadedAsAFile(got.bytes, LineByLine) : Lines{};
      fileInHand(upperAscii(name));
      extractDescriptionOnScreen(description.fileName, stepPass().entry.ArchivePath);
      EXPECT_EQ(bufferLines(), expected) << name;
      EXPECT_EQ(messageText(), got.found ? Found : Searching) << name;
    }
  }
  if (archives == 0) GTEST_SKIP() << "no archive read in process in " << real << "/{lzh,rar,7z,cab,tar}";
}
