// DOS names on a Unix file system: drive letters through REZEVORI_DRIVES
// (e.g. "C=/srv/bbs/c;D=/mnt/cdrom"), backslash or slash as separator, every
// component matched without regard to ASCII letter case.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The names of one directory, read once and kept while its modification time
// stays and the program has not changed it.
struct DirectoryNames {
  std::string host;  // the directory as hostPath spells it, no trailing '/'; "." for the working directory
  int fd = -1;       // kept open (close-on-exec) while a pass looks entries up in it
  long long modifiedSeconds = 0;  // its modification time when the names were read
  long modifiedNanoseconds = 0;
  // Changed shortly before its names were read: a name added in the same
  // moment need not move the time, so the names are not proof of absence.
  bool racy = false;
  // Names the program itself made were added to the table and the
  // directory's time taken after them: someone else's change in the same
  // moment could hide behind it, so a name not found reads the names again.
  bool ownChanges = false;
  // The coarse clock's tick at which the directory's time was last looked
  // at: a found spelling trusts the table within the tick.
  long long checkedSeconds = -1;
  long checkedNanoseconds = 0;
  // Every name as its d_type byte (the low four bits; the high four are
  // bits of its folded hash), the name and a NUL, in the order read.
  std::vector<char> names;
  // Open addressing on the upper-cased name: offset of a name's type byte
  // plus one, 0 for a free slot. Never full.
  std::vector<uint32_t> slots;
};

// A DOS directory prefix of listed names, resolved once per pass.
struct ResolvedDirectory {
  std::string dosPrefix;  // e.g. "C:\FILES\"; empty for names without a directory
  std::string host;       // its host path, no trailing '/'; empty when the drive is not mapped
};

struct DosNamesState {
  std::vector<DirectoryNames> directories;  // listings read so far: download directories, the working directory
  std::vector<ResolvedDirectory> resolved;  // prefixes resolved since the directories were last forgotten
};
extern DosNamesState dosNames;

// The host path for a DOS name. Components that exist are spelled as on the
// disk (exact match first, else the first case-insensitive match in byte
// order); the rest as given. Empty when the drive letter is not mapped.
std::string hostPath(const std::string& dosName);

// A regular file (links followed) whose name does not begin with a dot.
bool isPlainFile(const std::string& dosName);
// A regular file that is not a symbolic link (for files unpacked from archives).
bool isRegularNoLink(const std::string& hostName);

// What one look at a listed file found.
struct ListedFile {
  bool plain = false;  // a regular file (links followed) whose name does not begin with a dot
  long long length = 0;
  long long modified = 0;  // modification time, seconds since the epoch
  // The directory could not be read for want of descriptors or memory:
  // nothing is known of the file, which is not to be taken for missing.
  bool unknown = false;
};
// Looks up a listed file as hostPath and isPlainFile would, in one look: the
// directory is resolved once per pass and its names read once, so that a
// name spelled as on the disk costs one stat relative to the directory, and
// any other outcome one fstat of the directory more. Nothing is opened: a
// FIFO, socket, device or directory is not a plain file.
ListedFile lookUpListedFile(const std::string& dosName);

// A name the program has just made in a directory (a pass's backup or
// temporary listing), by its host path: added to the directory's table, if
// its names were read, instead of reading them all again.
void noteOwnName(const std::string& hostName);
// The names in a host directory that begin with `prefix` (bytes compared as
// they are), from its table: read only when it is unknown or has changed.
std::vector<std::string> namesBeginningWith(const std::string& hostDirectory, const std::string& prefix);

FILE* dosOpenRead(const std::string& dosName);
// Creates or empties; an existing file keeps its spelling on the disk.
FILE* dosCreate(const std::string& dosName);
bool dosDelete(const std::string& dosName);
bool dosRename(const std::string& fromDosName, const std::string& toDosName);

// The FAT date stamp (day bits 0..4, month 5..8, year-1980 9..15) from the
// modification time in local time; false outside 1980..2107.
bool fatDateFromTime(long long unixTime, uint16_t& stamp);
bool fileDateStamp(FILE* file, uint16_t& stamp);

// Forget cached directory listings and resolved directories (a new pass, or
// something outside the program may have changed a directory).
void forgetDirectories();
// The same for the working directory only (after an unpacker ran there).
void forgetWorkingDirectory();

// Why a DOS name could not be opened, for messages: "drive C is not mapped
// (set REZEVORI_DRIVES, e.g. C=/srv/bbs/c)" when its drive letter has no
// host directory, else its host path and the system's reason for `error`.
std::string openFailureReason(const std::string& dosName, int error);
// Whether the DOS name's drive letter (if it has one) is mapped.
bool driveMapped(const std::string& dosName);

// The directory that names joined to a DOS prefix live in, looked at once.
struct DirectoryCheck {
  bool readable = false;  // a directory that can be listed
  bool missing = false;   // not there at all (or its drive is not mapped)
  std::string reason;     // why not, as openFailureReason gives it
  int error = 0;          // the system's errno; 0 for a drive not mapped
};
DirectoryCheck checkDosDirectory(const std::string& dosPrefix);
