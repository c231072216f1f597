// A ZIP's description read in the program: its central directory, then the
// one member unzip -C -j -o would leave as the description, stored or
// deflated. Whatever is not plainly such a member is left to unzip.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "description/outcome.h"

// The central directory is read only up to this; a longer one goes to unzip.
constexpr std::int64_t ZipDirectoryLimit = 64LL << 20;

// One member as the central directory lists it.
struct ZipMember {
  std::string name;  // as stored, NULs included
  unsigned flags = 0, method = 0, madeBy = 0;
  std::uint32_t crc = 0, packedSize = 0, size = 0, externalAttributes = 0;
  std::int64_t localHeader = 0;  // where its local header lies in the file
  bool otherName = false;  // an extra field gives it another name (Unicode Path), which unzip may take
};

// The members, or why the directory is not read here.
struct ZipDirectory {
  bool plain = false;  // one disk, no Zip64, every record whole and where it claims to be
  std::int64_t directoryStart = 0;  // where the central directory lies in the file
  std::vector<ZipMember> members;  // when not plain: the records read whole before the first that is not
};
// From the end record within the last 64 KiB of the file on; a stub in front
// of the archive shifts every offset by what it adds.
ZipDirectory readZipDirectory(int fd, std::int64_t fileSize);

// Whether a top-level FILE_ID.DIZ (the stored name in any letter case, any
// copy, as unzip -C matches it), or DESC.SDI when there is no FILE_ID.DIZ,
// has the encryption bit set: unzip would only skip it. Read from whatever
// records the directory yields, plain or not.
bool zipDescriptionLocked(const ZipDirectory& directory);

// The member that is the description: the last of the spelling unzip's
// output ends up in, FILE_ID.DIZ before DESC.SDI before FILE_ID.ANS. -1 for none; -2 when a
// candidate is one unzip would treat in a way of its own (a link, a name cut
// by a NUL, Zip64 sizes), or any member may be named otherwise by an extra
// field.
int chosenZipMember(const ZipDirectory& directory);

struct ZipDescription {
  bool decided = false;  // false: unzip is to read the archive as before
  ExtractionOutcome outcome = ExtractionOutcome::NoDescription;
  std::string bytes;  // the member's bytes when outcome is Description
  bool ansi = false;  // they are a FILE_ID.ANS, to be drawn
  bool locked = false;  // when undecided: the description member is locked, so unzip is not to be started
};
// Reads the description of the ZIP at hostPath (a plain ZIP or one behind a
// program's stub). Nothing is written and nothing is started.
ZipDescription readZipDescription(const std::string& hostPath);
