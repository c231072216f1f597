// The member directories of the older archive formats, walked without an
// unpacker, so that only a description file at the top of the archive is
// asked for; and what lies behind a self-extracting program's stub.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The stored names of the top-level FILE_ID.DIZ, DESC.SDI and FILE_ID.ANS,
// the last of each in the archive's order, as an unpacker that overwrites
// leaves them (names compared without regard to case; in folder "." or "./"
// is at the top, in any other folder is not; deleted members and names
// holding a NUL or trailing blanks do not count); empty when there is none.
struct DescriptionMembers {
  std::string diz, sdi, ans;
  // Where they stand among the archive's entries (deleted ones counted),
  // as an unpacker asked by index counts them; -1 for none.
  int dizIndex = -1, sdiIndex = -1, ansIndex = -1;
  bool damaged = false;    // the walk met bytes that are no header of the format
  bool encrypted = false;  // the FILE_ID.DIZ or DESC.SDI found is garbled with a password
  bool ansEncrypted = false;  // so is the FILE_ID.ANS
  bool tooLarge = false;   // the member found is longer than a description may be
};

// SEA's ARC and PKPAK's PAK: one header before each member, 0x1A and a method.
DescriptionMembers arcMembers(int fd);
// ZOO: a chain of directory entries from the archive header.
DescriptionMembers zooMembers(int fd);
// ARJ from the main header at `start` (0, or behind a stub).
DescriptionMembers arjMembers(int fd, std::int64_t start);

// What a self-extracting .EXE or .COM holds behind its stub.
enum class StubbedArchive { None, Zip, Arj, Lha, Rar };
struct SelfExtracting {
  StubbedArchive kind = StubbedArchive::None;
  std::int64_t start = 0;  // where the archive's first header lies (ARJ, LHA, RAR)
  std::size_t crcBytes = 0;  // bytes run through a CRC on the way: at most twice those read
};
// At most two reads of 64 KiB: the head for a stub and an archive's
// signature, the tail for a ZIP's end record. A program that is no archive
// costs nothing more.
SelfExtracting selfExtracting(int fd);
