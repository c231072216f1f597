// Reasons for messages: what a DOS name stands for on this machine and why
// it could not be used.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ascii.h"
#include "platform/dosfs.h"

namespace {
bool hasDriveLetter(const std::string& dosName) {
  return dosName.size() >= 2 && dosName[1] == ':' && isAsciiLetter(dosName[0]);
}

// The letter has to be an ASCII letter, in either case. For 'd' the text is "drive D is not mapped
// (set REZEVORI_DRIVES, e.g. D=/srv/bbs/d)".
std::string unmappedText(char letter, bool hint = true) {
  char upper = upperAscii(letter), lower = static_cast<char>(upper - 'A' + 'a');
  std::string text = std::string("drive ") + upper + " is not mapped";
  if (hint) text += std::string(" (set REZEVORI_DRIVES, e.g. ") + upper + "=/srv/bbs/" + lower + ")";
  return text;
}
}  // namespace

// A name without a drive letter counts as mapped. Otherwise only the drive, such as "D:", is
// looked up, so the rest of the name plays no part.
bool driveMapped(const std::string& dosName) { return !hasDriveLetter(dosName) || !hostPath(dosName.substr(0, 2)).empty(); }

// The caller passes the errno it saved from the failed open; an unmapped drive takes precedence
// over it.
std::string openFailureReason(const std::string& dosName, int error) {
  if (!driveMapped(dosName)) return unmappedText(dosName[0]);
  std::string host = hostPath(dosName);
  return (host.empty() ? dosName : host) + ": " + std::strerror(error);
}

DirectoryCheck checkDosDirectory(const std::string& dosPrefix) {
  DirectoryCheck check;
  std::string dos = dosPrefix;
  // Only the directory part is kept: "C:\GFX\MENU" gives "C:\GFX\", "C:MENU" gives "C:", and
  // "MENU" gives nothing, which stands for the current directory.
  std::size_t cut = dos.find_last_of("\\/");
  if (cut != std::string::npos) dos.resize(cut + 1);
  else if (hasDriveLetter(dos)) dos.resize(2);
  else dos.clear();
  if (!driveMapped(dos)) {
    check.missing = true;
    check.reason = unmappedText(dos[0], false);
    return check;
  }
  std::string host = dos.empty() ? "." : hostPath(dos);
  // Opening it tests for read permission as well, and O_DIRECTORY makes a plain file fail with
  // ENOTDIR.
  int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    close(fd);
    check.readable = true;
    return check;
  }
  // Saved at once, before later calls can change errno.
  int error = errno;
  check.error = error;
  // Other errors, such as a refused permission, leave missing unset: the directory may well exist.
  check.missing = error == ENOENT || error == ENOTDIR;
  check.reason = host + ": " + std::strerror(error);
  return check;
}
