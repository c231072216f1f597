// The member directories of the older archive formats, walked without an
// unpacker, so that only a description file at the top of the archive is
// asked for; and what lies behind a self-extracting program's stub.
#pragma once
#include <cstdint>
#include <string>

// The stored spellings of the top-level FILE_ID.DIZ, DESC.SDI and
// FILE_ID.ANS (names compared without regard to case; a name holding a
// separator lies in a folder), the first of each; empty when there is none.
struct DescriptionMembers {
  std::string diz, sdi, ans;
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
};
// At most two reads of 64 KiB: the head for a stub and an archive's
// signature, the tail for a ZIP's end record. A program that is no archive
// costs nothing more.
SelfExtracting selfExtracting(int fd);
