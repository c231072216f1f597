/*
 * Checks the header walks for ARC, ZOO and ARJ, and the search for an archive behind a program's
 * stub, against archives assembled in memory. The byte builders turn a short list of members into
 * a complete archive string; walked puts that string in a file and hands its descriptor to the
 * code under test; expectMembers compares what comes back. Some broken archives are good ones cut
 * short or overwritten afterwards. A ScratchDir has to exist before walked is called, since the
 * archive file has a relative name.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "description/archive_headers.h"
#include "tests/test_support.h"

// The member walks of ARC, ZOO and ARJ and the ZIP end record behind a
// program's stub, on headers written byte by byte: the shapes a packer of
// the period wrote that no tool at hand makes any more.

namespace {
// Low byte first, the order the number fields of these headers use; bits above the sixteenth are
// dropped. 0x1821 comes out as 21 18.
void put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8 & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
// A name field of `width` bytes, NUL-padded; a name of the full width has no NUL.
std::string field(const std::string& name, std::size_t width) {
  // C:FILE_ID.DIZ is exactly 13 characters, so in a 13-byte field it ends without a NUL and the
  // walk has to stop at the field's edge.
  std::string f = name.substr(0, width);
  f.resize(width, '\0');
  return f;
}

// The walk of `walk` over `bytes` written to a file of the scratch directory.
template <typename Walk>
auto walked(const std::string& bytes, Walk walk) {
  writeFile("archive", bytes);
  int fd = open("archive", O_RDONLY);
  // A fatal ASSERT needs a function returning void, so a failed open is only recorded here and the
  // walk still runs, with -1 as its descriptor.
  EXPECT_GE(fd, 0);
  auto found = walk(fd);
  close(fd);
  return found;
}

// The defaults stand for a walk that found no description and no damage, so a case spells out only
// what differs. The order is diz, sdi, damaged, encrypted: {"", "", true} means damaged with
// nothing found.
struct Expected {
  std::string diz = "", sdi = "";
  bool damaged = false, encrypted = false;
};
void expectMembers(const DescriptionMembers& got, const Expected& want) {
  EXPECT_EQ(got.diz, want.diz);
  EXPECT_EQ(got.sdi, want.sdi);
  EXPECT_EQ(got.damaged, want.damaged);
  EXPECT_EQ(got.encrypted, want.encrypted);
}

struct ArcMember {
  int method;
  std::string name;  // at most 13 bytes
  std::string data = "bytes";
};
// Method 1 headers are those of the first version: no original length.
std::string arcBytes(const std::vector<ArcMember>& members) {
  std::string out;
  for (const ArcMember& m : members) {
    out += '\x1a';
    out += static_cast<char>(m.method);
    out += field(m.name, 13);
    put32(out, static_cast<std::uint32_t>(m.data.size()));
    put16(out, 0x1821);
    put16(out, 0x6000);
    put16(out, 0);
    // The header is 29 bytes with this field and 25 without it, so a walk that assumed one length
    // would land four bytes off after a method 1 member.
    if (m.method != 1) put32(out, static_cast<std::uint32_t>(m.data.size()));
    out += m.data;
  }
  return out + std::string("\x1a\x00", 2);
}

struct ZooMember {
  std::string name;
  bool deleted = false;
  bool pointsAtItself = false;
};
// The fields written by zooEntry come to 51 bytes and the rest is zero fill; zooBytes counts on
// the full 56 when it works out where the next entry starts.
constexpr std::size_t ZooEntryBytes = 56;
void zooEntry(std::string& out, std::uint32_t next, const std::string& name, bool deleted) {
  std::size_t at = out.size();
  put32(out, 0xFDC4A7DCu);
  out += '\x01';  // type 1: the short name only
  out += '\x00';  // stored
  put32(out, next);
  put32(out, static_cast<std::uint32_t>(at + ZooEntryBytes));
  put16(out, 0x1821);
  put16(out, 0x6000);
  put16(out, 0);
  put32(out, 4);
  put32(out, 4);
  out += '\x01';
  out += '\x00';
  out += deleted ? '\x01' : '\x00';
  out += '\x00';
  put32(out, 0);  // no comment
  put16(out, 0);
  out += field(name, 13);
  out.resize(at + ZooEntryBytes, '\0');
}
std::string zooBytes(const std::vector<ZooMember>& members) {
  std::string out = field("ZOO 2.10 Archive.\x1a", 20);
  put32(out, 0xFDC4A7DCu);
  put32(out, 34);
  put32(out, static_cast<std::uint32_t>(-34));
  // The literal ends at its NUL, so only the first of these bytes is appended; the resize below
  // supplies the zero and brings the header to 34 bytes, where the first entry starts.
  out += "\x02\x00";
  out.resize(34, '\0');
  for (const ZooMember& m : members) {
    std::uint32_t at = static_cast<std::uint32_t>(out.size());
    // Each member takes 56 bytes of entry and 4 of data: the first stands at 34 and points to 94,
    // the second stands at 94 and points to 154.
    zooEntry(out, m.pointsAtItself ? at : at + ZooEntryBytes + 4, m.name, m.deleted);
    out += "data";
  }
  zooEntry(out, 0, "", false);
  return out;
}

// One ARJ header: the mark, the basic header with its CRC, no extended header.
std::string arjHeader(int type, int flags, const std::string& name, std::uint32_t packed) {
  std::string basic;
  basic += '\x1e';  // the first part's 30 bytes
  basic += std::string("\x0b\x01\x00", 3);  // made by 11, to be read by 1, on DOS
  basic += static_cast<char>(flags);
  basic += '\x00';
  basic += static_cast<char>(type);
  basic += '\x00';
  put32(basic, 0x18210000u);
  put32(basic, packed);
  put32(basic, packed);
  put32(basic, 0);
  basic.resize(30, '\0');
  basic += name + '\0' + '\0';  // the name and an empty comment
  std::string out = "\x60\xea";
  put16(out, static_cast<unsigned>(basic.size()));
  out += basic;
  // The CRC covers the basic header alone, not the mark or the size before it. For TEST.ARJ that
  // is 30 + 8 + 2 = 40 bytes.
  put32(out, crc32Of(basic));
  put16(out, 0);
  return out;
}
struct ArjMember {
  std::string name;
  int flags = 0;
  int type = 0;  // 0 binary, 1 text, 3 a folder
};
std::string arjBytes(const std::vector<ArjMember>& members) {
  std::string out = arjHeader(2, 0, "TEST.ARJ", 0);
  for (const ArjMember& m : members) out += arjHeader(m.type, m.flags, m.name, 5) + "bytes";
  return out + std::string("\x60\xea\x00\x00", 4);
}

// A DOS program's head: nothing of any archive's signature in it.
std::string programStub(std::size_t length) {
  std::string stub = "MZ";
  for (std::size_t i = 2; i < length; ++i) stub += "\x90\xcd\x21\xb4\x4c"[i % 5];
  return stub;
}
// A ZIP end record whose comment length says `said`; `comment` follows it.
std::string zipEnd(unsigned said, const std::string& comment) {
  // The record is 22 bytes, 20 here and two for the length; said may disagree with the comment's
  // real size, which is what the cases turn on.
  std::string out = "PK\x05\x06";
  out.resize(20, '\0');
  put16(out, said);
  return out + comment;
}
}  // namespace

TEST(ArchiveHeaders, ArcMembers) {
  ScratchDir dir;
  struct Case {
    const char* what;
    std::vector<ArcMember> members;
    Expected want;
  } cases[] = {
      {"a first-version header is four bytes shorter", {{1, "README.TXT", "0123456789"}, {2, "FILE_ID.DIZ"}}, {"FILE_ID.DIZ"}},
      {"a first-version description", {{1, "FILE_ID.DIZ"}, {8, "DESC.SDI"}}, {"FILE_ID.DIZ", "DESC.SDI"}},
      {"the last file method", {{11, "file_id.diz"}}, {"file_id.diz"}},
      {"method 20 holds no file", {{20, "FILE_ID.DIZ", "a comment"}, {2, "file_id.diz"}}, {"file_id.diz"}},
      {"nor does a folder's method", {{30, "FILE_ID.DIZ"}, {31, "DESC.SDI"}}, {}},
      {"a name with a drive", {{2, "C:FILE_ID.DIZ"}, {2, "C:DESC.SDI"}, {2, "DESC.SDI"}}, {"", "DESC.SDI"}},
      {"a name with a folder", {{2, "D\\FILE_ID.DIZ"}, {2, "D/DESC.SDI"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectMembers(walked(arcBytes(c.members), arcMembers), c.want);
  }
  std::string cut = arcBytes({{2, "FILE_ID.DIZ", "0123456789"}});
  // The file is 29 + 10 + 2 bytes; losing four takes the end mark and the last two data bytes, so
  // the header promises more than is there and the name is not reported.
  cut.resize(cut.size() - 4);
  SCOPED_TRACE("a member running past the end");
  expectMembers(walked(cut, arcMembers), {"", "", true});
  std::string noHeader = arcBytes({{2, "README.TXT"}, {2, "FILE_ID.DIZ"}});
  // The first member takes 29 + 5 bytes, so this spoils the mark of the second header.
  noHeader[29 + 5] = 'X';
  SCOPED_TRACE("other bytes where the next header belongs");
  expectMembers(walked(noHeader, arcMembers), {"", "", true});
}

TEST(ArchiveHeaders, ZooMembers) {
  ScratchDir dir;
  struct Case {
    const char* what;
    std::vector<ZooMember> members;
    Expected want;
  } cases[] = {
      {"a live description", {{"README.TXT"}, {"FILE_ID.DIZ"}}, {"FILE_ID.DIZ"}},
      {"a deleted entry is no member", {{"FILE_ID.DIZ", true}, {"DESC.SDI", true}}, {}},
      {"the live one after a deleted one", {{"FILE_ID.DIZ", true}, {"file_id.diz"}}, {"file_id.diz"}},
      {"an entry pointing at itself", {{"README.TXT"}, {"FILE_ID.DIZ", false, true}}, {"", "", true}},
      {"the first entry pointing at itself", {{"DESC.SDI", false, true}}, {"", "", true}},
      {"a name with a drive", {{"C:FILE_ID.DIZ"}, {"DESC.SDI"}}, {"", "DESC.SDI"}},
  };
  // A chain caught in a loop yields no names at all: DESC.SDI as a first entry pointing at itself
  // is still expected to come back empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectMembers(walked(zooBytes(c.members), zooMembers), c.want);
  }
  std::string lost = zooBytes({{"README.TXT"}, {"FILE_ID.DIZ"}});
  lost[34 + ZooEntryBytes + 4] = 'X';
  SCOPED_TRACE("a chain that points at other bytes");
  expectMembers(walked(lost, zooMembers), {"", "", true});
}

TEST(ArchiveHeaders, ArjMembers) {
  ScratchDir dir;
  constexpr int Garbled = 0x01, ContinuedFromLastVolume = 0x08;
  struct Case {
    const char* what;
    std::vector<ArjMember> members;
    Expected want;
  } cases[] = {
      {"a whole description", {{"README.TXT"}, {"FILE_ID.DIZ"}}, {"FILE_ID.DIZ"}},
      {"the rest of a description begun in the last volume", {{"FILE_ID.DIZ", ContinuedFromLastVolume}}, {}},
      {"a whole one after a continued one",
       {{"FILE_ID.DIZ", ContinuedFromLastVolume}, {"DESC.SDI", ContinuedFromLastVolume}, {"file_id.diz"}},
       {"file_id.diz"}},
      {"a garbled description", {{"FILE_ID.DIZ", Garbled}}, {"FILE_ID.DIZ", "", false, true}},
      {"names with a drive", {{"C:FILE_ID.DIZ"}, {"C:\\DESC.SDI"}, {"DESC.SDI"}}, {"", "DESC.SDI"}},
      {"names in a folder", {{"DOCS/FILE_ID.DIZ"}, {"DOCS\\DESC.SDI"}}, {}},
      {"a text member", {{"FILE_ID.DIZ", 0, 1}}, {"FILE_ID.DIZ"}},
      {"a folder is no member", {{"FILE_ID.DIZ", 0, 3}, {"DESC.SDI", 0, 3}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // walked passes only a descriptor; the lambda adds the offset where the ARJ begins.
    expectMembers(walked(arjBytes(c.members), [](int fd) { return arjMembers(fd, 0); }), c.want);
  }
  const std::string endMark("\x60\xea\x00\x00", 4);
  SCOPED_TRACE("no main header first");
  expectMembers(walked(arjHeader(0, 0, "FILE_ID.DIZ", 0) + endMark, [](int fd) { return arjMembers(fd, 0); }),
                {"", "", true});
  SCOPED_TRACE("a member one byte longer than the file");
  // The header promises six bytes and the file ends after five.
  expectMembers(walked(arjHeader(2, 0, "TEST.ARJ", 0) + arjHeader(0, 0, "FILE_ID.DIZ", 6) + "bytes",
                       [](int fd) { return arjMembers(fd, 0); }),
                {"", "", true});
  SCOPED_TRACE("behind a stub");
  expectMembers(walked(programStub(3000) + arjBytes({{"FILE_ID.DIZ"}}), [](int fd) { return arjMembers(fd, 3000); }),
                {"FILE_ID.DIZ"});
}

// A ZIP's end record is found only where its comment fits in the file.
TEST(ArchiveHeaders, ZipEndRecordBehindAStub) {
  ScratchDir dir;
  struct Case {
    const char* what;
    std::string bytes;
    StubbedArchive kind;
  } cases[] = {
      {"no comment", programStub(4000) + zipEnd(0, ""), StubbedArchive::Zip},
      {"a comment up to the last byte", programStub(4000) + zipEnd(7, "comment"), StubbedArchive::Zip},
      {"a comment one byte longer than the file", programStub(4000) + zipEnd(8, "comment"), StubbedArchive::None},
      {"a comment far longer than the file", programStub(4000) + zipEnd(60000, "comment"), StubbedArchive::None},
      {"a cut record", programStub(4000) + zipEnd(0, "").substr(0, 21), StubbedArchive::None},
      {"in the last 64 KiB of a larger program", programStub(200000) + zipEnd(7, "comment"), StubbedArchive::Zip},
      {"a larger program's comment one byte short", programStub(200000) + zipEnd(8, "comment"),
       StubbedArchive::None},
      {"a program and nothing more", programStub(4000), StubbedArchive::None},
  };
  // With a record of 22 bytes and 7 of comment, a length of 7 ends on the file's last byte and 8
  // passes it. No member stands before the record, so the record alone decides the kind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(static_cast<int>(walked(c.bytes, selfExtracting).kind), static_cast<int>(c.kind));
  }
}
