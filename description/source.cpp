#include "description/source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "description/archive_headers.h"
#include "description/archive_reader.h"
#include "description/member_names.h"
#include "platform/ascii.h"
#include "platform/dosfs.h"
#include "platform/shortage.h"

namespace {
// Refused in a listed name: wild cards (brackets are wild cards to unzip),
// separators, the drive colon, quotes, and what a command interpreter gives a
// meaning of its own: redirection, pipe, command separators, variable marks.
constexpr const char RefusedInName[] = "*?[]\\/:\"'`<>|&;,=^%";
}  // namespace

bool nameSafeToUnpack(const char* name) {
  if (!name || !*name) return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    if (*p <= 0x20 || *p == 0x7F || std::strchr(RefusedInName, *p)) return false;
  return true;
}

ArchiveType archiveTypeOf(const char* extension) {
  using F = ArchiveType;
  if (std::strcmp(extension, ".ZIP") == 0) return F::Zip;
  if (std::strcmp(extension, ".ARJ") == 0) return F::Arj;
  if (readsInProcess(extension)) return F::InProcess;
  if (equalNoCase(extension, ".ARC")) return F::Arc;
  if (equalNoCase(extension, ".PAK")) return F::Pak;
  if (equalNoCase(extension, ".ZOO")) return F::Zoo;
  if (equalNoCase(extension, ".EXE") || equalNoCase(extension, ".COM")) return F::Program;
  return F::None;
}

namespace {
// a relative path must not begin with '-', or it would be read as options
std::string argumentPath(const std::string& host) { return host[0] == '/' ? host : "./" + host; }

std::vector<std::string> unzipArguments(const std::string& host) {
  return {"unzip", "-o", "-C", "-j", "-qq", argumentPath(host), DizName, SdiName, AnsName};
}
// unar: no folder of its own around the members, no archive inside unpacked
std::vector<std::string> unarArguments(const std::string& host) {
  return {"unar", "-q", "-f", "-D", "-nr", "-k", "skip", "-o", ".", argumentPath(host)};
}
std::vector<std::string> arjArguments(const std::string& host) {
  // -p: a name matches with its path, so a folder's copy never overwrites it
  return {"arj", "e", "-y", "-p", argumentPath(host)};
}

// libarchive is given a path, not a command line: a listed name need only
// stay in its folder.
bool nameReadable(const char* name) { return *name && !std::strpbrk(name, "/\\:"); }

// The name a stored member is written under by an unpacker that drops
// folders: what follows "./".
std::string writtenName(std::string stored) {
  while (stored.size() > 2 && stored[0] == '.' && (stored[1] == '/' || stored[1] == '\\')) stored.erase(0, 2);
  return stored;
}

// The unpacker is asked for the one member the walk chose: unar by its
// index, the others by its stored name, which they match with case and
// with its path (a duplicate of that name before it is written over).
DescriptionSource walkedRun(DescriptionSource source, const DescriptionMembers& members,
                            std::vector<std::string> arguments, const char* unpacker) {
  source.headersRead = source.knownArchive = true;
  source.unpackerName = unpacker;
  bool textFound = !members.diz.empty() || !members.sdi.empty();
  if (!textFound && members.ans.empty())
    return nothingRead(source, members.damaged ? ExtractionOutcome::ArchiveDamaged : ExtractionOutcome::NoDescription);
  if (textFound ? members.encrypted : members.ansEncrypted) return nothingRead(source, ExtractionOutcome::ArchiveEncrypted);
  // the ANSI form only where there is no other
  bool diz = !members.diz.empty(), sdi = !diz && !members.sdi.empty();
  const std::string& chosen = diz ? members.diz : sdi ? members.sdi : members.ans;
  int index = diz ? members.dizIndex : sdi ? members.sdiIndex : members.ansIndex;
  if (std::strcmp(unpacker, "unar") == 0) {
    arguments.insert(arguments.end() - 1, "-i");
    arguments.push_back(std::to_string(index));
  } else {
    arguments.push_back(chosen);
  }
  source.memberFile = writtenName(chosen);
  source.kind = DescriptionSource::Unpacker;
  source.arguments = std::move(arguments);
  return source;
}

// The archive behind a program's stub; nothing more for a plain program.
DescriptionSource behindStub(DescriptionSource source, int fd) {
  SelfExtracting behind = selfExtracting(fd);
  const std::string& host = source.archiveHost;
  if (behind.kind == StubbedArchive::None) return nothingRead(source, ExtractionOutcome::NotAnArchive);
  source.knownArchive = true;
  switch (behind.kind) {
    case StubbedArchive::Zip:
      source.kind = DescriptionSource::Unpacker;
      source.arguments = unzipArguments(host);
      source.unpackerName = "unzip";
      return source;
    case StubbedArchive::Arj:
      return walkedRun(source, arjMembers(fd, behind.start), arjArguments(host), "arj");
    default:  // LHA and RAR
      source.kind = DescriptionSource::InProcess;
      source.start = behind.start;
      return source;
  }
}

const char* walkingUnpacker(ArchiveType format) {
  switch (format) {
    case ArchiveType::Arj: return "arj";
    case ArchiveType::Arc: return "nomarch";
    case ArchiveType::Pak:
    case ArchiveType::Zoo: return "unar";
    default: return "";  // a program's unpacker is known once its stub is read
  }
}
}  // namespace

DescriptionSource descriptionSource(const char* extension, const char* listedName, const std::string& archiveHost) {
  DescriptionSource source;
  ArchiveType format = source.format = archiveTypeOf(extension);
  source.knownArchive = format != ArchiveType::Program && format != ArchiveType::None;
  if (format == ArchiveType::None) return source;
  bool inProcess = format == ArchiveType::InProcess;
  if (!(inProcess ? nameReadable(listedName) : nameSafeToUnpack(listedName)))
    return nothingRead(source, ExtractionOutcome::NameRefused);
  if (archiveHost.empty())
    return nothingRead(source, inProcess ? ExtractionOutcome::NameRefused : ExtractionOutcome::Unopenable);
  source.archiveHost = archiveHost;
  if (inProcess) {
    source.kind = DescriptionSource::InProcess;
  } else if (format == ArchiveType::Zip) {
    source.kind = DescriptionSource::Unpacker;
    source.arguments = unzipArguments(archiveHost);
    source.unpackerName = "unzip";
  } else {
    source.kind = DescriptionSource::HeadersFirst;
    source.unpackerName = walkingUnpacker(format);
  }
  return source;
}

DescriptionSource readHeaders(const DescriptionSource& source) {
  if (source.kind != DescriptionSource::HeadersFirst) return source;
  const std::string& host = source.archiveHost;
  int fd = open(host.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) close(fd);
    int error = fd < 0 ? errno : 0;
    noteShortage(error);  // for want of descriptors it is tried again
    DescriptionSource unread =
        nothingRead(source, startShortage(error) ? ExtractionOutcome::StartRefused : ExtractionOutcome::Unopenable);
    unread.unpackerName = "";  // none was chosen
    return unread;
  }
  DescriptionSource read = source;
  switch (source.format) {
    case ArchiveType::Arj: read = walkedRun(source, arjMembers(fd, 0), arjArguments(host), "arj"); break;
    // -U: names matched and written in their stored case
    case ArchiveType::Arc: read = walkedRun(source, arcMembers(fd), {"nomarch", "-U", argumentPath(host)}, "nomarch"); break;
    case ArchiveType::Pak: read = walkedRun(source, arcMembers(fd), unarArguments(host), "unar"); break;
    case ArchiveType::Zoo: read = walkedRun(source, zooMembers(fd), unarArguments(host), "unar"); break;
    case ArchiveType::Program: read = behindStub(source, fd); break;
    default: read = nothingRead(source, ExtractionOutcome::NotAnArchive); break;
  }
  close(fd);
  return read;
}

bool needsDirectory(const DescriptionSource& source) {
  return source.kind == DescriptionSource::Unpacker || source.kind == DescriptionSource::HeadersFirst;
}

DescriptionSource nothingRead(DescriptionSource source, ExtractionOutcome why) {
  source.kind = DescriptionSource::None;
  source.arguments.clear();
  source.outcome = why;
  return source;
}

namespace {
// The source of the file in hand; its listed name must be what its DOS path
// ends with.
DescriptionSource namedSource(const char* listedName, const char* archivePath) {
  const char* dot = std::strchr(listedName, '.');
  std::size_t pathLength = std::strlen(archivePath), nameLength = std::strlen(listedName);
  bool named = pathLength >= nameLength && std::strcmp(archivePath + pathLength - nameLength, listedName) == 0;
  // A file no unpacker reads costs no walk through the directories.
  bool readable = named && archiveTypeOf(dot ? dot : "") != ArchiveType::None;
  DescriptionSource source = descriptionSource(dot ? dot : "", listedName, readable ? hostPath(archivePath) : "");
  if (named || source.format == ArchiveType::None) return source;
  return nothingRead(source, ExtractionOutcome::NameRefused);
}
}  // namespace

DescriptionSource sourceInHand(const char* listedName, const char* archivePath) {
  return readHeaders(namedSource(listedName, archivePath));
}
