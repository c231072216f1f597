/*
 * Moves one file with its listing entry from one area to another. Both areas are looked at first,
 * and what they hold decides the step to begin with, so no record of a half-done move is kept
 * anywhere else. The steps then run in a fixed order: copy the file, list it in the target, drop
 * it from the source listing, remove the source file. A step that fails ends the run, so nothing
 * is taken from the source before the target has both file and entry. Each listing change goes
 * through a single-file pass of its own.
 */
#include "single/move_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "areas/area_file.h"
#include "batch/listing_diff.h"
#include "config/config.h"
#include "filelist/file_facts.h"
#include "filelist/list_format.h"
#include "platform/ascii.h"
#include "platform/dosfs.h"
#include "platform/file_io.h"
#include "single/single_report.h"

namespace {
// One side of the move: its area, its file and what its listing says.
struct MoveSide {
  int area = 0;
  std::string fileDos, fileHost;  // the file in the area's download directory
  bool fileThere = false;
  long long length = 0;
  uint32_t crc = 0;
  std::string listingDos, listingBytes;
  std::string entryBytes;  // the name's entry as the listing holds it; "" when not listed
  bool readOnly = false;   // a CD-ROM area, or a download directory the run cannot write
};

// A read error leaves `got` at -1 and gives false, even though `crc` then holds the sum of the
// part that was read.
bool fileCrc(const std::string& host, uint32_t& crc) {
  int fd = open(host.c_str(), O_RDONLY | O_NOCTTY);
  if (fd < 0) return false;
  uLong sum = crc32(0, nullptr, 0);
  char chunk[1 << 16];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) > 0) sum = crc32(sum, reinterpret_cast<Bytef*>(chunk), static_cast<uInt>(got));
  close(fd);
  crc = static_cast<uint32_t>(sum);
  return got == 0;
}

// The entry of `name` in the listing's bytes: its line and the continuation
// lines below it, each ended in CR LF.
std::string entryOf(const std::string& bytes, const std::string& name) {
  std::string found;
  bool inEntry = false;
  forEachListingPiece(bytes, [&](const char* piece, std::size_t length) {
    LineClass kind = classifyLine(piece, length);
    if (kind == ContinuationLine && inEntry) {
      found.append(piece, length);
      return;
    }
    inEntry = false;
    // Only the first entry of a name is taken. Resetting `inEntry` above keeps the continuation
    // lines of any other entry out.
    if (kind != EntryLine || !found.empty()) return;
    char token[FileNameMax + 1];
    upperFirstToken(piece, length, token);
    inEntry = name == token;
    if (inEntry) found.append(piece, length);
  });
  std::string crlf;
  for (char c : found) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The last line of a listing may lack its line end. It gets one here, so that text appended
  // after the entry starts on its own line; an empty result stays empty, which means "not listed".
  if (!crlf.empty() && crlf.back() != '\n') crlf += "\r\n";
  return crlf;
}

MoveSide lookAt(int number, const std::string& name) {
  MoveSide side;
  side.area = number;
  AreaRecord area = readArea(number);
  side.fileDos = listedFilePath(area.downloadPath, name.c_str());
  ListedFile file = lookUpListedFile(side.fileDos);
  side.fileHost = hostPath(side.fileDos);
  side.fileThere = file.plain;
  side.length = file.length;
  // A file that cannot be read counts as absent. Otherwise its unfinished checksum could be
  // compared by sameFile, and firstStep would plan from it.
  if (side.fileThere && !fileCrc(side.fileHost, side.crc)) side.fileThere = false;
  std::string backup;
  // When no listing name can be formed or the listing cannot be opened, `listingBytes` stays empty
  // and the name counts as not listed.
  if (formListingNames(area.cdRom, area.downloadPath.c_str(), programConfig.DisplayPath, area.number.c_str(),
                       side.listingDos, backup))
    if (FILE* f = dosOpenRead(side.listingDos)) {
      side.listingBytes = fileBytes(f, LLONG_MAX);
      std::fclose(f);
    }
  side.entryBytes = entryOf(side.listingBytes, name);
  std::string directory = hostPath(area.downloadPath);
  side.readOnly = area.cdRom || directory.empty() || access(directory.c_str(), W_OK) != 0;
  return side;
}

bool sameFile(const MoveSide& a, const MoveSide& b) {
  return a.fileThere && b.fileThere && a.length == b.length && a.crc == b.crc;
}

// Compares the directories themselves, so two spellings of a path or a link to it still match.
// Without this check the file would be compared with itself, look like a finished copy, and the
// last step could remove the only one. With `ec` given, a directory that cannot be examined yields
// false instead of an exception.
bool sameDirectory(int fromArea, int toArea) {
  std::string from = hostPath(readArea(fromArea).downloadPath);
  std::error_code ec;
  return !from.empty() && std::filesystem::equivalent(from, hostPath(readArea(toArea).downloadPath), ec);
}
}  // namespace

namespace {
struct MoveRun {
  const MoveRequest& request;
  std::FILE* out;
  std::string name;  // upper-cased
};

void say(const MoveRun& run, int area, const std::string& text) {
  std::fprintf(run.out, "%s: %s\n", singleAreaLabel(readArea(area), run.request.base.charset).c_str(), text.c_str());
}

std::string shown(const MoveRun& run, const std::string& bytes) { return cp437ToCharset(bytes, run.request.base.charset); }

// Makes a name just added to or removed from the directory last through a crash; syncing the file
// alone does not cover its name. It is a best effort, and failures are not reported.
void syncDirectory(const std::string& directory) {
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}


// The file under a hidden temporary name beside its target, with its mode
// and date, synced, then linked into place (never over another file).
bool copyInto(const std::string& fromHost, const std::string& toHost, std::string& error) {
  std::string directory = toHost.substr(0, toHost.rfind('/'));
  // For /b/A.ZIP this is /b/.rezevori-move-A.ZIP.tmp. It has to be in the target's directory
  // because a hard link cannot cross file systems.
  std::string temporary = directory + "/.rezevori-move-" + toHost.substr(toHost.rfind('/') + 1) + ".tmp";
  int in = open(fromHost.c_str(), O_RDONLY | O_NOCTTY);
  // O_TRUNC clears what a killed run left under this name, and O_NOFOLLOW refuses a symbolic link
  // there. The file stays private to its owner until the source's mode is set.
  int to = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  struct stat st {};
  bool ok = in >= 0 && to >= 0 && fstat(in, &st) == 0 && copyFileBytes(in, 0, -1, to);
  if (ok) {
    (void)!fchmod(to, st.st_mode & 07777);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ok = futimens(to, times) == 0 && fsync(to) == 0;
  }
  // Read before the closes below, which may overwrite errno.
  error = ok ? "" : std::strerror(errno);
  if (in >= 0) close(in);
  // A close can still report a failed write, so the copy is not linked into place before it has
  // succeeded.
  if (to >= 0 && close(to) != 0 && ok) {
    ok = false;
    error = std::strerror(errno);
  }
  // link fails when the target name exists, where rename would replace that file without a word.
  if (ok && link(temporary.c_str(), toHost.c_str()) != 0) {
    ok = false;
    error = std::strerror(errno);
  }
  // After a good link this drops the second name of the same file; after a failure it drops the
  // partial copy.
  unlink(temporary.c_str());
  if (ok) syncDirectory(directory);
  return ok;
}

// The listing of `area` through a pass with one plan.
bool commitPlan(const MoveRun& run, int area, const EntryPlan& plan) {
  SinglePassRequest request = run.request.base;
  request.area = readArea(area);
  request.plans[run.name] = plan;
  SinglePassResult result = runSingleFilePass(request);
  bool done = reportSinglePass(run.out, result, request.dryRun, request.charset);
  for (const NameOutcome& n : result.names) done = done && n.done;
  // No outcome at all means that the pass never came to the name, which counts as a failure.
  return done && !result.names.empty();
}

bool commitTarget(const MoveRun& run, const MoveSide& from) {
  EntryPlan plan;
  // If the target already lists the name, Bring keeps that entry and still counts as done.
  plan.kind = EntryPlan::Bring;
  plan.entryBytes = from.entryBytes;
  return commitPlan(run, run.request.toArea, plan);
}

bool commitSource(const MoveRun& run) {
  EntryPlan plan;
  plan.kind = EntryPlan::Remove;
  return commitPlan(run, run.request.fromArea, plan);
}

bool removeSourceFile(const MoveRun& run, const MoveSide& from) {
  if (unlink(from.fileHost.c_str()) != 0) {
    say(run, from.area, shown(run, from.fileDos) + " cannot be removed: " + std::strerror(errno));
    return false;
  }
  syncDirectory(from.fileHost.substr(0, from.fileHost.rfind('/')));
  say(run, from.area, shown(run, from.fileDos) + " removed");
  return true;
}

// What a dry run shows: the copy, the target listing with the entry, the
// source listing without it.
int dryRunMove(const MoveRun& run, const MoveSide& from, const MoveSide& to, const std::string& toDos) {
  say(run, to.area, "would copy " + shown(run, from.fileDos) + " to " + shown(run, toDos));
  // No pass can show this side, since the file is not in the target directory yet and Bring would
  // not meet it as new. The diff is therefore built here, with the entry put at the end of the old
  // listing.
  std::string old = to.listingBytes, grown = old;
  if (!grown.empty() && grown.back() != '\n') grown += "\r\n";
  grown += from.entryBytes;
  std::string label = shown(run, to.listingDos);
  std::fputs(unifiedListingDiff(old, grown, label, label + " (new)", run.request.base.charset).c_str(), run.out);
  if (from.readOnly) {
    say(run, from.area, "read-only: its file and entry would be kept");
    return 0;
  }
  // Writes nothing, because moveFile comes here only with `dryRun` set in the base request and
  // commitPlan copies that setting.
  return commitSource(run) ? 0 : 1;
}

// The steps from `first` on, each ended before the next begins.
int runSteps(const MoveRun& run, MoveStep first, const MoveSide& from, const std::string& toHost,
             const std::string& toDos) {
  MoveStep stop = run.request.stopAfter;
  // The steps compare in the order of the enum, and `first` is the next one to do. With
  // SourceUnlisted, for example, the copy and the target listing are skipped and the run begins at
  // the source listing.
  if (first <= MoveStep::Copied) {
    std::string error;
    if (!copyInto(from.fileHost, toHost, error)) {
      say(run, run.request.toArea, shown(run, from.fileDos) + " cannot be copied to " + shown(run, toDos) + ": " + error);
      return 1;
    }
    say(run, run.request.toArea, shown(run, from.fileDos) + " copied to " + shown(run, toDos));
    // A run stopped on request returns 1, as the move is not complete.
    if (stop == MoveStep::Copied) return 1;
  }
  if (first <= MoveStep::TargetListed) {
    if (!commitTarget(run, from)) return 1;
    if (stop == MoveStep::TargetListed) return 1;
  }
  // For a read-only source the move ends with the target listed, and that counts as success.
  if (from.readOnly) {
    say(run, from.area, "read-only: " + shown(run, run.name) + " was copied, its file and entry are kept");
    return 0;
  }
  if (first <= MoveStep::SourceUnlisted) {
    // The source file must stay while its listing still names it, so a failed pass ends the run
    // before the removal.
    if (!commitSource(run)) return 1;
    if (stop == MoveStep::SourceUnlisted) return 1;
  }
  return removeSourceFile(run, from) ? 0 : 1;
}

// Where a move of this name stands, from what both areas hold; None with
// the reason said when it cannot go on.
MoveStep firstStep(const MoveRun& run, const MoveSide& from, const MoveSide& to) {
  bool fromListed = !from.entryBytes.empty(), toListed = !to.entryBytes.empty();
  bool copied = sameFile(from, to);
  // With the same file and an entry on both sides only the source is left to clear. For a
  // read-only source SourceRemoved is returned, which moveFile answers by saying that file and
  // entry are kept.
  if (copied && toListed && fromListed) return from.readOnly ? MoveStep::SourceRemoved : MoveStep::SourceUnlisted;
  if (copied && toListed && !fromListed) return MoveStep::SourceRemoved;
  if (copied && fromListed) return MoveStep::TargetListed;
  // From here on no earlier copy can be continued. A fresh move needs the source entry, the source
  // file and a target with neither a file nor an entry of that name; the first condition that
  // fails is the one reported.
  if (!fromListed) say(run, from.area, shown(run, run.name) + " is not listed");
  else if (!from.fileThere) say(run, from.area, shown(run, run.name) + " is not in the download directory");
  else if (toListed || to.fileThere) say(run, to.area, "already holds a file or an entry named " + shown(run, run.name));
  else return MoveStep::Copied;
  return MoveStep::None;
}
}  // namespace

int moveFile(const MoveRequest& request, std::FILE* out) {
  MoveRun run{request, out, upperAscii(request.name)};
  if (request.fromArea == request.toArea || sameDirectory(request.fromArea, request.toArea)) {
    say(run, request.toArea, "shares its download directory with area " + std::to_string(request.fromArea) +
                                 ": nothing to move");
    return 1;
  }
  MoveSide from = lookAt(request.fromArea, run.name);
  MoveSide to = lookAt(request.toArea, run.name);
  AreaRecord toArea = readArea(request.toArea);
  // Trailing slashes are dropped, but a lone "/" stays, so the root directory does not become an
  // empty path.
  std::string toDirectory = hostPath(toArea.downloadPath);
  while (toDirectory.size() > 1 && toDirectory.back() == '/') toDirectory.pop_back();
  std::string baseName = from.fileHost.substr(from.fileHost.rfind('/') + 1);
  std::string toHost = toDirectory + "/" + baseName;
  std::string toDos = listedFilePath(toArea.downloadPath, baseName.c_str());
  MoveStep first = firstStep(run, from, to);
  if (first == MoveStep::None) return 1;
  if (request.base.dryRun) return first == MoveStep::Copied ? dryRunMove(run, from, to, toDos) : 0;
  if (first == MoveStep::SourceRemoved && !from.fileThere) return 0;
  if (first == MoveStep::SourceRemoved && from.readOnly) {
    say(run, from.area, "read-only: " + shown(run, run.name) + " was copied before, its file and entry are kept");
    return 0;
  }
  if (first != MoveStep::Copied) say(run, request.toArea, "finishing the move of " + shown(run, run.name) + " begun before");
  return runSteps(run, first, from, toHost, toDos);
}
