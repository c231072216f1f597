#include "description/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/ascii.h"
#include "platform/file_io.h"
#include "platform/archive_library.h"
#include "platform/signals.h"
#include "platform/spawn.h"

namespace {
using Clock = std::chrono::steady_clock;

constexpr const char* InProcessExtensions[] = {".LZH", ".LHA", ".RAR", ".7Z", ".CAB", ".TAR", ".TGZ"};
constexpr std::size_t BlockBytes = 64 * 1024;

// Which formats a read may take: only those whose memory the format bounds
// (LHA's 64 KiB dictionary, a cabinet's 2 MiB window, tar and gzip), or
// every one, 7-Zip and RAR included, in the leashed reader program.
enum class Formats { Bounded, All };

// The archive file as libarchive reads it, and the clock of the read.
struct Source {
  int fd = -1;
  std::int64_t base = 0;  // where the archive begins: behind a program's stub, or 0
  // What may still be read: a reader sent back and forth over the file, or
  // a file that grows while it is read, ends here instead of reading on.
  long long inputLeft = 0;
  Clock::time_point start = Clock::now();
  void (*whenSlow)() = nullptr;  // called once when the read takes long
  // Why the read callback refused to go on (Description: it never did).
  // Kept here, since the format's reader puts an error of its own, such as
  // a truncated archive, over the callback's.
  ExtractionOutcome cutShort = ExtractionOutcome::Description;
  char block[BlockBytes];
};

la_ssize_t refuse(archive* reader, Source& source, ExtractionOutcome why, const char* text) {
  source.cutShort = why;
  archive_set_error(reader, EIO, "%s", text);
  return -1;
}

// False once the read has run past its time; calls whenSlow on the way.
bool inTime(Source& source) {
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - source.start).count();
  if (source.whenSlow && elapsed >= ArchiveSlowMilliseconds) {
    source.whenSlow();
    source.whenSlow = nullptr;
  }
  return elapsed < ArchiveReadSeconds * 1000LL;
}

la_ssize_t readBlock(archive* reader, void* data, const void** buffer) {
  Source& source = *static_cast<Source*>(data);
  if (!inTime(source)) return refuse(reader, source, ExtractionOutcome::KilledAtTimeLimit, "read takes too long");
  // a stop signal ends a long read at once, as it ends an unpacker
  if (stopRequested()) return refuse(reader, source, ExtractionOutcome::Stopped, "stopped");
  if (source.inputLeft <= 0)
    return refuse(reader, source, ExtractionOutcome::ArchiveDamaged, "read more than the archive holds");
  ssize_t got;
  do got = read(source.fd, source.block, sizeof source.block);
  while (got < 0 && errno == EINTR);
  if (got < 0) archive_set_error(reader, errno, "read error");
  if (got > 0) source.inputLeft -= got;
  *buffer = source.block;
  return got;
}

// libarchive sees the archive from its first byte, stub or no stub.
la_int64_t seekTo(archive*, void* data, la_int64_t offset, int whence) {
  const Source& source = *static_cast<Source*>(data);
  off_t at = lseek(source.fd, whence == SEEK_SET ? offset + source.base : offset, whence);
  return at < 0 ? at : at - source.base;
}

la_int64_t skipOver(archive*, void* data, la_int64_t request) {
  int fd = static_cast<Source*>(data)->fd;
  off_t from = lseek(fd, 0, SEEK_CUR);
  if (from < 0 || lseek(fd, request, SEEK_CUR) < 0) return 0;  // libarchive then reads over it
  return request;
}

// Only these formats and the one filter they need: no format that reads
// other files from the disk (mtree) and no filter that starts a program.
bool supportFormats(archive* reader, Formats formats) {
  if (formats == Formats::All &&
      (archive_read_support_format_rar(reader) != ARCHIVE_OK ||
       archive_read_support_format_rar5(reader) != ARCHIVE_OK ||
       archive_read_support_format_7zip(reader) != ARCHIVE_OK))
    return false;
  return archive_read_support_format_lha(reader) == ARCHIVE_OK &&
         archive_read_support_format_cab(reader) == ARCHIVE_OK &&
         archive_read_support_format_tar(reader) == ARCHIVE_OK &&
         archive_read_support_filter_gzip(reader) == ARCHIVE_OK;
}

// The member's name when it lies at the top of the archive ("./" and a
// leading "/" do not count as folders); null when it lies in a folder.
// Archives made on DOS separate folders with backslashes.
const char* topLevelName(const char* path) {
  for (;;) {
    if (path[0] == '/')
      path += 1;
    else if (path[0] == '.' && (path[1] == '/' || path[1] == '\\'))
      path += 2;
    else
      break;
  }
  return std::strpbrk(path, "/\\") ? nullptr : path;
}

enum class Member { Diz, Sdi, Ans, Other };

// Links, devices and folders never count, whatever their name.
Member memberKind(archive_entry* entry) {
  if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) || archive_entry_symlink(entry))
    return Member::Other;
  const char* path = archive_entry_pathname(entry);
  if (!path) path = archive_entry_pathname_utf8(entry);
  const char* name = path ? topLevelName(path) : nullptr;
  if (!name) return Member::Other;
  if (equalNoCase(name, "FILE_ID.DIZ")) return Member::Diz;
  if (equalNoCase(name, "DESC.SDI")) return Member::Sdi;
  if (equalNoCase(name, "FILE_ID.ANS")) return Member::Ans;
  return Member::Other;
}

// What an error of libarchive's means for the read. A 7-Zip archive whose
// header is locked fails before its first member.
// Why an open that failed failed. No format was chosen then, and libarchive
// leaves its format pointer past the end of its table: asking it about
// encryption would read freed or foreign memory.
ExtractionOutcome openFailureOf(archive* reader, const Source& source) {
  if (source.cutShort != ExtractionOutcome::Description) return source.cutShort;
  return archive_errno(reader) == ENOMEM ? ExtractionOutcome::KilledAtMemoryLimit : ExtractionOutcome::ArchiveDamaged;
}

// Why a read of an opened archive failed.
ExtractionOutcome failureOf(archive* reader, const Source& source) {
  ExtractionOutcome failure = openFailureOf(reader, source);
  if (failure != ExtractionOutcome::ArchiveDamaged) return failure;
  return archive_read_has_encrypted_entries(reader) > 0 ? ExtractionOutcome::ArchiveEncrypted
                                                        : ExtractionOutcome::ArchiveDamaged;
}

// The current member's data, whole and within the limit; reads at most one
// byte past the limit to see that it goes on.
ExtractionOutcome readMember(archive* reader, const Source& source, archive_entry* entry, std::string& bytes) {
  bytes.clear();
  if (archive_entry_is_encrypted(entry)) return ExtractionOutcome::ArchiveEncrypted;
  bool sized = archive_entry_size_is_set(entry);
  la_int64_t size = archive_entry_size(entry);
  if (sized && size > static_cast<la_int64_t>(ArchiveDescriptionLimit)) return ExtractionOutcome::TooLarge;
  char chunk[BlockBytes];
  for (;;) {
    std::size_t room = ArchiveDescriptionLimit + 1 - bytes.size();
    la_ssize_t got = archive_read_data(reader, chunk, room < sizeof chunk ? room : sizeof chunk);
    if (got < 0) return failureOf(reader, source);  // damaged, encrypted or continued in another volume
    // libarchive 3.6 ends a RAR 5 member split over volumes early, without an error
    if (got == 0)
      return !sized || static_cast<la_int64_t>(bytes.size()) == size ? ExtractionOutcome::Description
                                                                      : ExtractionOutcome::ArchiveDamaged;
    bytes.append(chunk, static_cast<std::size_t>(got));
    if (bytes.size() > ArchiveDescriptionLimit) return ExtractionOutcome::TooLarge;
  }
}

// A member that is too large or locked leaves the stream sound, so a later
// one of the same name may still take its place; any other failure ends it.
bool readGoesOn(ExtractionOutcome read, archive_entry* entry) {
  return read == ExtractionOutcome::Description || read == ExtractionOutcome::TooLarge ||
         (read == ExtractionOutcome::ArchiveEncrypted && archive_entry_is_encrypted(entry));
}

// Each top-level description file is read as it comes and takes the place
// of an earlier one of its name, as on the disk an unpacker writes them to:
// the last FILE_ID.DIZ, else the last DESC.SDI, else the last FILE_ID.ANS
// (`ansi` says it was taken). A description file that cannot be read whole
// gives nothing at all. Damage after the members does not cost the
// description: uploads that came by XMODEM or from CP/M are padded with ^Z,
// which libarchive takes for a broken LHA header after the last member.
ExtractionOutcome findDescription(archive* reader, const Source& source, std::string& bytes, bool& ansi) {
  struct Taken {
    bool seen = false;
    ExtractionOutcome outcome = ExtractionOutcome::NoDescription;
    std::string bytes;
  } taken[3];  // by kind: FILE_ID.DIZ, DESC.SDI, FILE_ID.ANS
  bool sawMember = false;
  int status;
  for (;;) {
    archive_entry* entry;
    status = archive_read_next_header(reader, &entry);
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) break;
    sawMember = true;
    Member kind = memberKind(entry);
    if (kind == Member::Other) continue;
    Taken& slot = taken[static_cast<int>(kind)];
    slot.seen = true;
    slot.outcome = readMember(reader, source, entry, slot.bytes);
    if (!readGoesOn(slot.outcome, entry)) return slot.outcome;
  }
  // a read the callback cut short may not have come to the last member
  bool cutShort = source.cutShort != ExtractionOutcome::Description;
  if (cutShort) return failureOf(reader, source);
  for (int k = 0; k < 3; ++k)
    if (taken[k].seen) {
      if (taken[k].outcome == ExtractionOutcome::Description) bytes = std::move(taken[k].bytes);
      ansi = k == static_cast<int>(Member::Ans);
      return taken[k].outcome;
    }
  // damage before any member says why
  if (status != ARCHIVE_EOF && (!sawMember || failureOf(reader, source) != ExtractionOutcome::ArchiveDamaged))
    return failureOf(reader, source);
  return ExtractionOutcome::NoDescription;
}

// opened: false when libarchive took the file for no archive it was given,
// or found it damaged before its first member.
ExtractionOutcome readOpenArchive(Source& source, Formats formats, std::string& bytes, bool& opened, bool& ansi) {
  archive* reader = archive_read_new();
  if (!reader) return ExtractionOutcome::UnpackerMissing;
  ExtractionOutcome outcome = ExtractionOutcome::ArchiveDamaged;
  if (!supportFormats(reader, formats) || archive_read_set_callback_data(reader, &source) != ARCHIVE_OK ||
      archive_read_set_read_callback(reader, readBlock) != ARCHIVE_OK ||
      archive_read_set_seek_callback(reader, seekTo) != ARCHIVE_OK ||
      archive_read_set_skip_callback(reader, skipOver) != ARCHIVE_OK)
    outcome = ExtractionOutcome::UnpackerFailed;
  else if (archive_read_open1(reader) != ARCHIVE_OK)
    outcome = openFailureOf(reader, source);
  else
    outcome = findDescription(reader, source, bytes, ansi), opened = true;
  archive_read_free(reader);
  return outcome;
}

}  // namespace

bool readsInProcess(const char* extension) {
  for (const char* known : InProcessExtensions)
    if (equalNoCase(extension, known)) return true;
  return false;
}

bool readArchiveDescription(const std::string& hostName, std::string& bytes, void (*whenSlow)()) {
  return readArchiveAt(hostName, 0, bytes, whenSlow) == ExtractionOutcome::Description;
}

namespace {
// Twice the archive and a megabyte: more than any format here reads of it.
long long inputBound(const struct stat& st) { return 2LL * st.st_size + (1LL << 20); }

ExtractionOutcome readFile(const std::string& hostName, std::int64_t start, Formats formats, std::string& bytes,
                           void (*whenSlow)(), bool& opened, bool& ansi) {
  bytes.clear();
  opened = ansi = false;
  auto source = std::make_unique<Source>();
  source->whenSlow = whenSlow;
  source->base = start;
  source->fd = open(hostName.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (source->fd < 0) return ExtractionOutcome::NotAnArchive;
  struct stat st;
  ExtractionOutcome outcome = ExtractionOutcome::NotAnArchive;
  if (fstat(source->fd, &st) == 0 && S_ISREG(st.st_mode) && lseek(source->fd, start, SEEK_SET) == start) {
    source->inputLeft = inputBound(st);
    outcome = readOpenArchive(*source, formats, bytes, opened, ansi);
  }
  close(source->fd);
  if (outcome != ExtractionOutcome::Description) bytes.clear(), ansi = false;
  return outcome;
}
}  // namespace

ExtractionOutcome readArchiveAt(const std::string& hostName, std::int64_t start, std::string& bytes,
                                void (*whenSlow)(), bool* ansi) {
  bool opened, ansiTaken;
  ExtractionOutcome outcome = readFile(hostName, start, Formats::All, bytes, whenSlow, opened, ansiTaken);
  if (ansi) *ansi = ansiTaken;
  return outcome;
}

namespace {
// The reader program's answer: the outcome in one byte, '1' for a
// FILE_ID.ANS or '0' in another, then the description's bytes.
ExtractionOutcome readInReader(const std::string& program, const std::string& hostName, std::int64_t start,
                               std::string& bytes, void (*whenSlow)(), bool& ansi) {
  CollectLimits limits;
  limits.seconds = ArchiveReadSeconds + 1;  // the reader's own clock ends it first
  limits.outputBytes = ArchiveDescriptionLimit + 3;
  limits.slowMilliseconds = ArchiveSlowMilliseconds;
  limits.whenSlow = whenSlow;
  std::string output;
  RunResult run = runCollecting({program, hostName, std::to_string(start), std::to_string(getpid())}, limits, output);
  if (run.end == RunEnd::Stopped || stopRequested()) return ExtractionOutcome::Stopped;
  if (run.end == RunEnd::OverLimit)
    return run.overTime ? ExtractionOutcome::KilledAtTimeLimit : ExtractionOutcome::TooLarge;
  if (run.end != RunEnd::Finished || run.exitStatus != 0 || output.size() < 2) return ExtractionOutcome::UnpackerFailed;
  auto outcome = static_cast<ExtractionOutcome>(static_cast<unsigned char>(output[0]));
  if (outcome == ExtractionOutcome::Description) bytes = output.substr(2);
  ansi = outcome == ExtractionOutcome::Description && output[1] == '1';
  return outcome;
}
}  // namespace

std::string archiveReaderProgram() { return besideThisProgram(ArchiveReaderName, REZEVORI_HELPER_DIR); }

ExtractionOutcome readArchiveLeashed(const std::string& hostName, std::int64_t start, std::string& bytes,
                                     void (*whenSlow)(), bool* ansi) {
  bytes.clear();
  bool ansiTaken = false;
  if (ansi) *ansi = false;
  if (!archiveFunction("archive_read_new")) return ExtractionOutcome::UnpackerMissing;
  bool opened;
  ExtractionOutcome outcome = readFile(hostName, start, Formats::Bounded, bytes, whenSlow, opened, ansiTaken);
  if (!(opened || outcome == ExtractionOutcome::Stopped || outcome == ExtractionOutcome::KilledAtTimeLimit ||
        outcome == ExtractionOutcome::NotAnArchive)) {
    std::string program = archiveReaderProgram();
    if (program.empty()) return ExtractionOutcome::UnpackerMissing;
    outcome = readInReader(program, hostName, start, bytes, whenSlow, ansiTaken);
  }
  if (ansi) *ansi = ansiTaken;
  return outcome;
}

int answerArchiveRead(int argc, char** argv) {
  if (argc != 4) return 2;
  char* end;
  long long start = std::strtoll(argv[2], &end, 10);
  if (*end || start < 0) return 2;
  if (!leashThisProcess(ArchiveReadMemory, std::strtol(argv[3], nullptr, 10))) return 2;
  std::string bytes;
  bool ansi = false;
  char head[2] = {static_cast<char>(readArchiveAt(argv[1], start, bytes, nullptr, &ansi)), ansi ? '1' : '0'};
  return writeFully(1, head, 2) && writeFully(1, bytes.data(), bytes.size()) ? 0 : 1;
}
