// DOS names on a Unix file system: drive letters through REZEVORI_DRIVES
// (e.g. "C=/srv/bbs/c;D=/mnt/cdrom"), backslash or slash as separator, every
// component matched without regard to ASCII letter case.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// The host path for a DOS name. Components that exist are spelled as on the
// disk (exact match first, else the first case-insensitive match in byte
// order); the rest as given. Empty when the drive letter is not mapped.
std::string hostPath(const std::string& dosName);

// A regular file (links followed) whose name does not begin with a dot.
bool isPlainFile(const std::string& dosName);
// A regular file that is not a symbolic link (for files unpacked from archives).
bool isRegularNoLink(const std::string& hostName);

FILE* dosOpenRead(const std::string& dosName);
// Creates or empties; an existing file keeps its spelling on the disk.
FILE* dosCreate(const std::string& dosName);
bool dosDelete(const std::string& dosName);
bool dosRename(const std::string& fromDosName, const std::string& toDosName);

// The FAT date stamp (day bits 0..4, month 5..8, year-1980 9..15) from the
// modification time in local time; false outside 1980..2107.
bool fatDateFromTime(long long unixTime, uint16_t& stamp);
bool fileDateStamp(FILE* file, uint16_t& stamp);

// Forget cached directory listings (after something outside the program may
// have changed a directory, e.g. an unpacker).
void forgetDirectories();
// The same for the working directory only (after an unpacker ran there).
void forgetWorkingDirectory();
