// Descriptions read in-process with libarchive, for the archive formats that
// have no unpacker here: LHA, RAR, 7-Zip, cabinet and tar.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "description/extract.h"

// The most of a description member that is read; a longer one is no description.
constexpr std::size_t ArchiveDescriptionLimit = 1 << 20;
// Past this, the read counts as failed, as an unpacker that runs too long does.
constexpr int ArchiveReadSeconds = 60;
// The most an in-process read's address space may grow: a 7-Zip header may
// declare a dictionary of gigabytes, which the read would otherwise take.
constexpr long long ArchiveReadMemory = 256LL << 20;
// Past this, the caller's whenSlow is called once, so the screen can show
// what the program is doing.
constexpr int ArchiveSlowMilliseconds = 100;

// .LZH .LHA .RAR .7Z .CAB .TAR .TGZ, in any letter case.
bool readsInProcess(const char* extension);

// The bytes of the archive's top-level FILE_ID.DIZ, else DESC.SDI (names in
// any letter case, regular-file members only). False, and bytes empty, when
// the archive holds neither, cannot be opened, is damaged before the member
// or in it, is in a format not read here, or the member is encrypted, split
// over volumes or longer than ArchiveDescriptionLimit: never a part of a
// description. Nothing is written to disk and no password is asked for. A
// stop signal ends the read at once, with nothing found.
bool readArchiveDescription(const std::string& hostName, std::string& bytes, void (*whenSlow)() = nullptr);
// The same for an archive that begins at `start` (behind a program's stub),
// saying why there is no description when there is none.
ExtractionOutcome readArchiveAt(const std::string& hostName, std::int64_t start, std::string& bytes,
                                void (*whenSlow)() = nullptr);
// The same read done in a child process under ArchiveReadMemory and
// ArchiveReadSeconds (past them: KilledAtMemoryLimit, KilledAtTimeLimit).
// The screen and the batch pass read through this one. Safe to call from
// several threads at once; whenSlow is called on the caller's thread.
ExtractionOutcome readArchiveLeashed(const std::string& hostName, std::int64_t start, std::string& bytes,
                                     void (*whenSlow)() = nullptr);

// For the file in hand (description.fileName, listState.entry.ArchivePath): the
// archive's description loaded into the buffer in the current format, with
// the same messages as for an unpacked one, and the current page shown;
// description.lastOutcome says why there was none. The archive begins at
// `start` of the file. A stop signal during the read ends the program with
// status 1.
void extractInProcess(std::int64_t start = 0);

// For the batch pass's workers, which hand argument lists around: the list
// that stands for an in-process read of the archive (no program is named in
// it), empty when the listed name may not be read.
std::vector<std::string> inProcessArguments(const char* listedName, const std::string& archiveHost);
bool isInProcessRead(const std::vector<std::string>& arguments);
// The read such a list stands for, as fetchDescription gives an unpacker's
// result. Safe to call from several threads at once.
FetchedDescription fetchInProcess(const std::vector<std::string>& arguments);
// The leashed read of an archive that begins at `start` of the file.
FetchedDescription fetchInProcessAt(const std::string& archiveHost, std::int64_t start, void (*whenSlow)() = nullptr);
