// ZIP descriptions read in the program, held against what unzip leaves.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "description/extract.h"
#include "description/zip_directory.h"
#include "platform/ascii.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {
const std::string RealZips = std::string(REZEVORI_SOURCE_DIR) + "/../shared/realdata";

// A member as the test writes it; the central record says the same unless
// the case garbles it.
struct Member {
  std::string name, bytes;
  bool deflated = false;
  bool badCrc = false;
  // Sets only the flag in the headers; the bytes themselves are written as they are.
  bool encryptedFlag = false;
  std::string extra = "";  // extra fields, in both records
};
struct Shape {
  Shape(std::vector<Member> members, std::string comment = "", std::string stub = "", bool offsetsFromFileStart = false,
        std::string padding = "")
      : members(std::move(members)), comment(std::move(comment)), stub(std::move(stub)),
        offsetsFromFileStart(offsetsFromFileStart), padding(std::move(padding)) {}
  std::vector<Member> members;
  std::string comment, stub;
  bool offsetsFromFileStart;  // the stub counted in the offsets, as zip -A leaves it
  std::string padding;        // after the end record, as a transfer's last block left it
};

// Little-endian, as ZIP stores its numbers: 0x1234 goes out as 34 12. Bits above the low 16 are
// dropped.
void put16(std::string& out, unsigned v) { out += static_cast<char>(v & 0xFF), out += static_cast<char>(v >> 8 & 0xFF); }
void put32(std::string& out, std::uint32_t v) { put16(out, v & 0xFFFF), put16(out, v >> 16); }

// Negative window bits give a raw deflate stream without zlib's header and trailer, which is what
// ZIP method 8 holds. The buffer has the size deflateBound promises to be enough, so one call with
// Z_FINISH completes the stream, and the string is then cut to the bytes written.
std::string deflated(const std::string& bytes) {
  z_stream s{};
  deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&s, bytes.size()), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  s.avail_in = static_cast<uInt>(bytes.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// Builds the archive in one pass: stub, then each local record with its data, then the central
// directory collected on the side, the end record, the comment and the padding. Offsets are taken
// from out.size() before the record they point to is appended, so that order must stay.
std::string zipOf(const Shape& shape) {
  std::string out = shape.stub, directory;
  // With a stub of 3,002 bytes the first member's offset is 0 when offsets count from the ZIP
  // itself, and 3,002 when they count from the start of the file.
  std::uint32_t base = shape.offsetsFromFileStart ? 0 : static_cast<std::uint32_t>(shape.stub.size());
  for (const Member& m : shape.members) {
    std::string data = m.deflated ? deflated(m.bytes) : m.bytes;
    // ZIP's CRC covers the unpacked bytes, so it is taken from m.bytes and not from data.
    std::uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(m.bytes.data()), static_cast<uInt>(m.bytes.size()));
    // XOR with a value other than zero changes the CRC whatever it was, so the damage can't cancel
    // out.
    if (m.badCrc) crc ^= 0x5A5A;
    // Bit 0 of the flags marks an encrypted member; method 8 is deflate and 0 is stored.
    unsigned flags = m.encryptedFlag ? 1 : 0, method = m.deflated ? 8 : 0;
    std::uint32_t offset = static_cast<std::uint32_t>(out.size()) - base;
    // These 26 bytes follow the signature in a local record, 30 bytes in all. The central record
    // has the version that made it in front and 14 more bytes behind, 46 in all.
    std::string fixed;  // what local and central records share
    put16(fixed, 20), put16(fixed, flags), put16(fixed, method), put32(fixed, 0x21000000);
    // The packed size comes before the unpacked one; for a stored member the two are equal.
    put32(fixed, crc), put32(fixed, static_cast<std::uint32_t>(data.size()));
    put32(fixed, static_cast<std::uint32_t>(m.bytes.size())), put16(fixed, static_cast<unsigned>(m.name.size()));
    put16(fixed, static_cast<unsigned>(m.extra.size()));
    out += "PK\x03\x04"s + fixed + m.name + m.extra + data;
    directory += "PK\x01\x02"s;
    put16(directory, 20);  // made by DOS
    directory += fixed;
    // The first zero is the length of the member's comment, so the name and extra field below end
    // the record.
    put16(directory, 0), put16(directory, 0), put16(directory, 0), put32(directory, 0x20), put32(directory, offset);
    directory += m.name + m.extra;
  }
  // Taken before the directory is appended, and from the same base as the member offsets, so all
  // offsets in the archive agree.
  std::uint32_t directoryAt = static_cast<std::uint32_t>(out.size()) - base;
  out += directory + "PK\x05\x06"s;
  // The end record gives the member count twice, for this disk and for the whole archive. Its
  // comment length leaves the padding out, so a reader finds bytes it was not told of after the
  // record.
  put16(out, 0), put16(out, 0), put16(out, static_cast<unsigned>(shape.members.size()));
  put16(out, static_cast<unsigned>(shape.members.size())), put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, directoryAt), put16(out, static_cast<unsigned>(shape.comment.size()));
  return out + shape.comment + shape.padding;
}

// What unzip, run as it always was, leaves as the description: the exact
// lower-case spelling first, then the others in byte order, FILE_ID.DIZ
// before DESC.SDI. "" with found false when it leaves none.
struct Left {
  bool found = false;
  std::string bytes;
  int status = 0;
};
Left unzipLeaves(const std::string& archive, const std::string& scratch) {
  // Emptied for each archive, or a description left by the previous one would be taken for this
  // one's.
  std::string dir = scratch + "/unzip-out";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // no terminal: a password is never asked for
  std::string command = "cd " + shq(dir) + " && setsid -w unzip -o -C -j -qq " + shq(fs::absolute(archive).string()) +
                        " file_id.diz desc.sdi </dev/null >/dev/null 2>&1; echo $?";
  Left left;
  // The shell prints unzip's exit status as the only output, since unzip's own goes to /dev/null.
  left.status = std::stoi(shellOutput(command));
  for (const char* name : {"file_id.diz", "desc.sdi"}) {
    std::vector<std::string> spellings;
    // A case-sensitive file system can hold several spellings side by side, since unzip -C matches
    // them all. Folders and symbolic links don't count.
    for (auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file() && !e.is_symlink() && equalNoCase(e.path().filename().c_str(), name))
        spellings.push_back(e.path().filename());
    std::sort(spellings.begin(), spellings.end(), [name](const std::string& a, const std::string& b) {
      // When just one of the two is the exact lower-case name, it goes first; otherwise bytes
      // decide. FILE_ID.DIZ comes before File_id.diz, because 'I' is 0x49 and 'i' is 0x69.
      return (a == name) != (b == name) ? a == name : a < b;
    });
    // Returning inside the loop is what puts FILE_ID.DIZ before DESC.SDI: the second name is
    // looked at only when the first left nothing.
    if (!spellings.empty()) return {true, readFile(dir + "/" + spellings.front()), left.status};
  }
  return left;
}

bool haveUnzip() { return !shellOutput("command -v unzip && command -v setsid").empty(); }

std::string repeated(const std::string& text, int times) {
  std::string out;
  while (times-- > 0) out += text;
  return out;
}

// An Info-ZIP Unicode Path field naming the member `name`.
std::string unicodePath(const std::string& name) {
  std::string field = "\x75\x70"s;
  // The length covers what follows it: one version byte, four CRC bytes and the name. For
  // FILE_ID.DIZ that is 5 + 11 = 16.
  put16(field, static_cast<unsigned>(5 + name.size()));
  field += '\x01';
  put32(field, 0);  // the CRC of the stored name, left wrong: unzip then keeps the stored one
  return field + name;
}

// One archive and what is expected of it. Where inProgram is false, the tests look at who did the
// unpacking and at the bytes, and don't compare outcome.
struct Case {
  const char* what;
  Shape shape;
  bool inProgram;  // read without unzip
  ExtractionOutcome outcome;
};

std::vector<Case> generatedCases() {
  const std::string text = "A GAME OF THE PERIOD\r\n  two lines\r\n";
  // 40 lines of 28 bytes, 1,120 in all; the repetition makes the deflated data much shorter than
  // the text.
  const std::string big = repeated("SHAREWARE. REGISTER TODAY!\r\n", 40);
  using O = ExtractionOutcome;
  // Members are filled by position: name, bytes, deflated, badCrc, encryptedFlag, extra. After the
  // member list come the archive comment, stub, offsetsFromFileStart and padding. With duplicates
  // the last wins because unzip -o writes both to the same file, one after the other. A name in a
  // folder is no description, although unzip is run with -j: it matches the whole stored name
  // first.
  return {
      {"stored", {{{"FILE_ID.DIZ", text}}}, true, O::Description},
      {"deflated", {{{"README.TXT", big, true}, {"file_id.diz", big, true}}}, true, O::Description},
      {"lower case beats upper", {{{"file_id.diz", "LOWER\r\n"}, {"FILE_ID.DIZ", "UPPER\r\n"}}}, true, O::Description},
      {"upper then lower", {{{"FILE_ID.DIZ", "UPPER\r\n"}, {"file_id.diz", "LOWER\r\n"}}}, true, O::Description},
      {"byte order of spellings", {{{"File_id.diz", "MIXED\r\n"}, {"FILE_ID.DIZ", "UPPER\r\n"}}}, true, O::Description},
      {"duplicates: the last", {{{"FILE_ID.DIZ", "FIRST\r\n"}, {"X.EXE", "MZ"}, {"FILE_ID.DIZ", "LAST\r\n", true}}}, true, O::Description},
      {"folder only", {{{"BATS/FILE_ID.DIZ", "IN A FOLDER\r\n"}}}, true, O::NoDescription},
      {"folder and top", {{{"BATS/FILE_ID.DIZ", "IN A FOLDER\r\n"}, {"FILE_ID.DIZ", "TOP\r\n"}}}, true, O::Description},
      {"dot folder", {{{"./FILE_ID.DIZ", "DOT\r\n"}}}, true, O::NoDescription},
      {"backslash folder", {{{"BATS\\FILE_ID.DIZ", "DOS FOLDER\r\n"}}}, true, O::NoDescription},
      {"folder named like it", {{{"FILE_ID.DIZ/", ""}, {"FILE_ID.DIZ/X", "X"}}}, true, O::NoDescription},
      {"desc.sdi", {{{"DESC.SDI", "SDI\r\n"}}}, true, O::Description},
      {"diz before sdi", {{{"DESC.SDI", "SDI\r\n"}, {"FILE_ID.DIZ", "DIZ\r\n"}}}, true, O::Description},
      {"none", {{{"GAME.EXE", "MZ"}, {"README", text, true}}}, true, O::NoDescription},
      {"no members", {{}}, true, O::NoDescription},
      {"empty member", {{{"FILE_ID.DIZ", ""}}}, true, O::Description},
      {"comment", {{{"FILE_ID.DIZ", text}}, "Uploaded to THE BOARD\r\n\x1A"}, true, O::Description},
      {"stub in front", {{{"FILE_ID.DIZ", big, true}}, "", "MZ" + std::string(3000, '\x90')}, true, O::Description},
      {"stub counted", {{{"FILE_ID.DIZ", big, true}}, "", "MZ" + std::string(3000, '\x90'), true}, true, O::Description},
      {"padded to a block", {{{"FILE_ID.DIZ", text}}, "", "", false, std::string(100, '\x1A')}, true, O::Description},
      {"damaged crc", {{{"FILE_ID.DIZ", text, false, true}}}, false, O::Description},
      {"damaged deflated crc", {{{"FILE_ID.DIZ", big, true, true}}}, false, O::Description},
      {"name cut by a NUL", {{{"FILE_ID.DIZ\0X"s, "NUL\r\n"}}}, false, O::Description},
      {"trailing blank", {{{"FILE_ID.DIZ ", "BLANK\r\n"}}}, true, O::NoDescription},
      {"named again by an extra field", {{{"README", "RENAMED\r\n", false, false, false, unicodePath("FILE_ID.DIZ")}}},
       false, O::Description},
      {"extra fields beside", {{{"FILE_ID.DIZ", text, true, false, false, "\x55\x54\x05\x00\x01\x00\x00\x00\x00"s}}},
       true, O::Description},
  };
}

// Writes the archive when constructed and does not delete it, so the next case with the same name
// replaces the file.
struct ZipFile {
  std::string path;
  ZipFile(const std::string& dir, const std::string& name, const std::string& bytes) : path(dir + "/" + name) {
    writeFile(path, bytes);
  }
};
}  // namespace

// Checks each archive twice against a real unzip run: first the reader alone, then
// fetchDescription, which may start the unpacker itself. An archive the reader leaves undecided
// must still come out right in the second check.
TEST(ZipDescriptions, GeneratedArchivesGiveWhatUnzipLeaves) {
  if (!haveUnzip()) GTEST_SKIP() << "unzip or setsid missing";
  ScratchDir scratch;
  for (const Case& c : generatedCases()) {
    ZipFile zip(scratch.path, "T.ZIP", zipOf(c.shape));
    ZipDescription read = readZipDescription(zip.path);
    EXPECT_EQ(read.decided, c.inProgram) << c.what;
    Left left = unzipLeaves(zip.path, scratch.path);
    if (read.decided) {
      EXPECT_EQ(read.outcome, c.outcome) << c.what;
      EXPECT_EQ(read.outcome == ExtractionOutcome::Description, left.found) << c.what;
      // Holds without a description too: both sides are then empty strings.
      EXPECT_EQ(read.bytes, left.bytes) << c.what;
    }
    // the whole path, unzip included where it still runs
    DescriptionSource source = descriptionSource(".ZIP", "T.ZIP", zip.path);
    // Succeeds when the folder is already there, so it can stay in the loop.
    fs::create_directories(scratch.path + "/private");
    FetchedDescription fetched = fetchDescription(source, scratch.path + "/private");
    EXPECT_EQ(fetched.kind == FetchedDescription::Text, left.found) << c.what;
    EXPECT_EQ(fetched.bytes, left.bytes) << c.what;
    // The unpacker has to run exactly where the reader did not decide, neither more nor less.
    EXPECT_EQ(fetched.unpackerRan, !c.inProgram) << c.what;
  }
}

// Encryption and size must be decided in the program and not handed on. They count only for the
// chosen member: an encrypted FILE_ID.DIZ is chosen over a readable DESC.SDI, while one followed
// by a plain duplicate no longer matters. The limit is inclusive: 1,048,576 bytes pass and
// 1,048,577 are too large.
TEST(ZipDescriptions, EncryptedAndOversizedMembersAreToldApart) {
  ScratchDir scratch;
  struct {
    const char* what;
    Shape shape;
    ExtractionOutcome outcome;
  } cases[] = {
      {"flagged encrypted", {{{"FILE_ID.DIZ", "garbled", false, false, true}}}, ExtractionOutcome::ArchiveEncrypted},
      {"the chosen one encrypted",
       {{{"DESC.SDI", "SDI\r\n"}, {"FILE_ID.DIZ", "garbled", false, false, true}}},
       ExtractionOutcome::ArchiveEncrypted},
      {"an encrypted one overwritten", {{{"FILE_ID.DIZ", "garbled", false, false, true}, {"FILE_ID.DIZ", "PLAIN"}}},
       ExtractionOutcome::Description},
      {"over 1 MiB", {{{"FILE_ID.DIZ", std::string((1 << 20) + 1, 'A'), true}}}, ExtractionOutcome::TooLarge},
      {"exactly 1 MiB", {{{"FILE_ID.DIZ", std::string(1 << 20, 'A'), true}}}, ExtractionOutcome::Description},
  };
  for (const auto& c : cases) {
    ZipFile zip(scratch.path, "T.ZIP", zipOf(c.shape));
    ZipDescription read = readZipDescription(zip.path);
    EXPECT_TRUE(read.decided) << c.what;
    EXPECT_EQ(read.outcome, c.outcome) << c.what;
  }
  // an archive made with a password: unzip is never asked, which would want one
  if (shellOutput("command -v zip").empty()) return;
  writeFile(scratch.path + "/FILE_ID.DIZ", "SECRET\r\n");
  // Unlike the flagged cases above, this member is really encrypted by zip, and all its header
  // fields are zip's own.
  ASSERT_EQ(std::system(("cd " + shq(scratch.path) + " && zip -q -P pw LOCKED.ZIP FILE_ID.DIZ").c_str()), 0);
  ZipDescription locked = readZipDescription(scratch.path + "/LOCKED.ZIP");
  EXPECT_TRUE(locked.decided);
  EXPECT_EQ(locked.outcome, ExtractionOutcome::ArchiveEncrypted);
  if (haveUnzip()) {
    EXPECT_FALSE(unzipLeaves(scratch.path + "/LOCKED.ZIP", scratch.path).found);
  }
}

// Puts a script named unzip first in PATH that only writes a line to a record file. The record
// must be missing after all the archives the program can read itself, and present after one it
// can't.
TEST(ZipDescriptions, NoUnzipRunsForAStoredOrDeflatedDescription) {
  ScratchDir scratch;
  std::string bin = scratch.path + "/bin", record = scratch.path + "/unzip-ran";
  fs::create_directories(bin);
  writeFile(bin + "/unzip", "#!/bin/sh\necho ran >> " + shq(record) + "\n");
  fs::permissions(bin + "/unzip", fs::perms::owner_all);
  // Copied into a string before setenv, which may make the pointer from getenv invalid.
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  fs::create_directories(scratch.path + "/private");
  int readHere = 0;
  for (const Case& c : generatedCases()) {
    // The cases that need unzip are left out, since they would create the record and spoil the
    // check below.
    if (!c.inProgram) continue;
    ZipFile zip(scratch.path, "T.ZIP", zipOf(c.shape));
    FetchedDescription fetched = fetchDescription(descriptionSource(".ZIP", "T.ZIP", zip.path), scratch.path + "/private");
    EXPECT_FALSE(fetched.unpackerRan) << c.what;
    EXPECT_EQ(fetched.outcome, c.outcome) << c.what;
    ++readHere;
  }
  // a self-extractor's ZIP too
  ZipFile program(scratch.path, "GAME.EXE", zipOf({{{"FILE_ID.DIZ", "BEHIND THE STUB\r\n"}}, "", "MZ" + std::string(500, 'x')}));
  FetchedDescription fetched = fetchDescription(descriptionSource(".EXE", "GAME.EXE", program.path), scratch.path + "/private");
  EXPECT_EQ(fetched.bytes, "BEHIND THE STUB\r\n");
  // Has to come before the damaged archive, which creates the record on purpose.
  EXPECT_FALSE(fs::exists(record)) << readFile(record);
  // and the fake does record a run: a damaged member still goes to unzip
  ZipFile damaged(scratch.path, "T.ZIP", zipOf({{{"FILE_ID.DIZ", "X", false, true}}}));
  fetchDescription(descriptionSource(".ZIP", "T.ZIP", damaged.path), scratch.path + "/private");
  // PATH belongs to the whole process, so it is put back after the last fetch, or later tests
  // would find the fake unzip.
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_TRUE(fs::exists(record));
  // Shows that the loop did its work: 22 of the table's 26 cases are marked as read in the
  // program.
  EXPECT_GT(readHere, 10);
}

TEST(ZipDescriptions, RealArchivesGiveWhatUnzipLeaves) {
  if (!fs::exists(RealZips)) GTEST_SKIP() << "no real archives at " << RealZips;
  if (!haveUnzip()) GTEST_SKIP() << "unzip or setsid missing";
  ScratchDir scratch;
  int zips = 0, inProgram = 0, withDescription = 0;
  for (auto& e : fs::recursive_directory_iterator(RealZips)) {
    std::string name = e.path().filename();
    // The length is tested before substr: for a shorter name size() - 4 would wrap round to a huge
    // position and substr would throw.
    if (!e.is_regular_file() || name.size() < 4 || !equalNoCase(name.substr(name.size() - 4).c_str(), ".ZIP")) continue;
    ++zips;
    ZipDescription read = readZipDescription(e.path());
    Left left = unzipLeaves(e.path(), scratch.path);
    if (!read.decided) {  // PKZIP 1.x methods: unzip's
      std::printf("left to unzip: %s\n", e.path().c_str());
      continue;
    }
    ++inProgram;
    // Adds 1 for true and 0 for false.
    withDescription += left.found;
    EXPECT_EQ(read.outcome, left.found ? ExtractionOutcome::Description : ExtractionOutcome::NoDescription) << e.path();
    EXPECT_EQ(read.bytes, left.bytes) << e.path();
  }
  std::printf("%d real ZIPs, %d read in the program, %d of them with a description\n", zips, inProgram,
              withDescription);
  // More than half must be read without unzip. This also fails when no ZIP was found, as 0 is not
  // greater than 0.
  EXPECT_GT(inProgram, zips / 2);
}

namespace {
// One mutation of a corpus archive: flipped bytes, a cut, or a length or
// offset field set to an edge value.
std::string mutated(const std::string& original, std::mt19937& random) {
  std::string bytes = original;
  int edits = 1 + static_cast<int>(random() % 4);
  // A cut at position 0 leaves nothing, and the modulo below needs a size above zero, so the edits
  // stop there.
  for (int k = 0; k < edits && !bytes.empty(); ++k) {
    std::size_t at = random() % bytes.size();
    switch (random() % 4) {
      case 0: bytes[at] = static_cast<char>(random()); break;
      case 1: bytes.resize(at); break;
      case 2: {
        // 46, 22 and 30 are the fixed sizes of the central, end and local records, where length
        // checks are most likely to be off by one.
        static const std::uint32_t edges[] = {0, 1, 0xFFFF, 0xFFFFFFFF, 0x7FFFFFFF, 46, 22, 30};
        std::uint32_t v = edges[random() % 8];
        // Written low byte first like the ZIP's own fields, and clipped at the end of the archive.
        for (int b = 0; b < 4 && at + b < bytes.size(); ++b) bytes[at + b] = static_cast<char>(v >> (8 * b));
        break;
      }
      // Inserts up to 63 equal bytes, which shifts what follows away from the offsets that point
      // to it.
      default: bytes.insert(at, std::string(random() % 64, static_cast<char>(random()))); break;
    }
  }
  return bytes;
}
}  // namespace

// Feeds mutated archives to the reader for three seconds. Most checks are for not crashing; when a
// description does come back, size and CRC must match the member that the directory reader and
// chosenZipMember pick from the same bytes.
TEST(ZipDescriptions, CentralDirectoryReaderSurvivesMutatedArchives) {
  std::vector<std::string> corpus;
  for (const Case& c : generatedCases()) corpus.push_back(zipOf(c.shape));
  if (fs::exists(RealZips + "/zip/pkzip2x"))
    for (auto& e : fs::directory_iterator(RealZips + "/zip/pkzip2x"))
      if (fs::file_size(e.path()) < (256u << 10)) corpus.push_back(readFile(e.path()));
  // One file in memory serves all runs: the reader opens it by its /proc path, and the test writes
  // and reads it through fd.
  int fd = memfd_create("zip-corpus", 0);
  ASSERT_GE(fd, 0);
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  // The fixed seed repeats the same sequence of random numbers, though how far a run gets in three
  // seconds depends on the machine.
  std::mt19937 random(20270101);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  long runs = 0;
  while (std::chrono::steady_clock::now() < until) {
    std::string bytes = mutated(corpus[random() % corpus.size()], random);
    // Emptied first, or a shorter archive would keep the tail of the one before it.
    ASSERT_EQ(ftruncate(fd, 0), 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ZipDescription read = readZipDescription(path);
    ++runs;
    if (!read.decided || read.outcome != ExtractionOutcome::Description) {
      // Without a description no bytes may come back, not even part of a member whose unpacking
      // failed.
      EXPECT_TRUE(read.bytes.empty());
      continue;
    }
    // what is taken is the member the directory names, whole and checked
    ZipDirectory directory = readZipDirectory(fd, static_cast<std::int64_t>(bytes.size()));
    int chosen = chosenZipMember(directory);
    // Stops the test before a negative index reaches members.
    ASSERT_GE(chosen, 0);
    const ZipMember& member = directory.members[chosen];
    EXPECT_EQ(read.bytes.size(), member.size);
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(read.bytes.data()), static_cast<uInt>(read.bytes.size())),
              member.crc);
  }
  close(fd);
  std::printf("%ld mutated archives read\n", runs);
  // Guards against a run so slow that the three seconds tried almost nothing.
  EXPECT_GT(runs, 100);
}
