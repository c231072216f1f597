// Descriptions read with libarchive, for the archive formats that have no
// unpacker here: LHA, cabinet and tar (gzipped or not) in the program, whose
// memory the format bounds; RAR and 7-Zip, which may declare dictionaries of
// gigabytes, in a reader program of this tool under a memory limit.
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

// The bytes of the archive's last top-level FILE_ID.DIZ, else its last
// DESC.SDI, else its last FILE_ID.ANS, in the archive's order (names in any
// letter case, regular-file members only; "./" is the top). False, and bytes empty, when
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
// The read the screen and the batch pass use. LHA, cabinet and tar are read
// in the program, with at most ArchiveReadSeconds and a bound on the bytes
// read from the file; anything else (RAR, 7-Zip) is read by the reader
// program, whose address space may grow by at most ArchiveReadMemory (past
// it: KilledAtMemoryLimit; past the time: KilledAtTimeLimit; without the
// reader program: UnpackerMissing). Safe to call from several threads at
// once; whenSlow is called on the caller's thread.
ExtractionOutcome readArchiveLeashed(const std::string& hostName, std::int64_t start, std::string& bytes,
                                     void (*whenSlow)() = nullptr, bool* ansi = nullptr);

// The reader program's file name, installed beside rezevori.
constexpr const char* ArchiveReaderName = "rezevori-archive-reader";
// Where the reader program is: beside the running binary, else where it is
// installed; "" when it is in neither place.
std::string archiveReaderProgram();
// The reader program's work: argv is its path, the archive's host path,
// where the archive begins and the pid of the program that started it. It
// writes the outcome in one byte, '1' for a FILE_ID.ANS or '0' in another,
// then the description's bytes, to its standard output. Returns its exit
// status.
int answerArchiveRead(int argc, char** argv);
