// Descriptions read in-process with libarchive, for the archive formats that
// have no unpacker here: LHA, RAR, 7-Zip, cabinet and tar.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "description/outcome.h"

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

// The bytes of the archive's top-level FILE_ID.DIZ, else DESC.SDI, else
// FILE_ID.ANS (names in any letter case, regular-file members only). False, and bytes empty, when
// the archive holds neither, cannot be opened, is damaged before the member
// or in it, is in a format not read here, or the member is encrypted, split
// over volumes or longer than ArchiveDescriptionLimit: never a part of a
// description. Nothing is written to disk and no password is asked for. A
// stop signal ends the read at once, with nothing found.
bool readArchiveDescription(const std::string& hostName, std::string& bytes, void (*whenSlow)() = nullptr);
// The same for an archive that begins at `start` (behind a program's stub),
// saying why there is no description when there is none; `ansi`, when given,
// says whether the bytes are a FILE_ID.ANS.
ExtractionOutcome readArchiveAt(const std::string& hostName, std::int64_t start, std::string& bytes,
                                void (*whenSlow)() = nullptr, bool* ansi = nullptr);
// The same read done in a child process under ArchiveReadMemory and
// ArchiveReadSeconds (past them: KilledAtMemoryLimit, KilledAtTimeLimit).
// The screen and the batch pass read through this one. Safe to call from
// several threads at once; whenSlow is called on the caller's thread.
ExtractionOutcome readArchiveLeashed(const std::string& hostName, std::int64_t start, std::string& bytes,
                                     void (*whenSlow)() = nullptr, bool* ansi = nullptr);
