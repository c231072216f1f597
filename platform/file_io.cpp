/*
 * Loops around pread and write until the wanted count is done, a signal's interruption being
 * simply retried. Reads name their own offset and leave the descriptor's position alone, while
 * writes go on from wherever it stands.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

std::size_t readAt(int fd, long long offset, unsigned char* into, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    ssize_t got = pread(fd, into + done, length - done, offset + static_cast<long long>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool readFully(int fd, char* buffer, std::size_t length, long long offset) {
  return readAt(fd, offset, reinterpret_cast<unsigned char*>(buffer), length) == length;
}

bool writeFully(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t put = write(fd, bytes, length);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    length -= static_cast<std::size_t>(put);
  }
  return true;
}

bool copyFileBytes(int from, long long start, long long end, int to) {
  char chunk[1 << 16];
  for (long long at = start; end < 0 || at < end;) {
    // With start 0, end 100000 and full reads, the chunks are 65536 and then 34464 bytes.
    std::size_t want = end < 0 ? sizeof chunk : static_cast<std::size_t>(std::min<long long>(sizeof chunk, end - at));
    ssize_t got = pread(from, chunk, want, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) {
      if (end < 0) return true;
      errno = EIO;  // the file is shorter than it was
      return false;
    }
    // A write that returns 0 sets no errno, so it is cleared first: a zero afterwards marks that
    // case, and no older value passes for the reason.
    errno = 0;
    if (!writeFully(to, chunk, static_cast<std::size_t>(got))) {
      if (errno == 0) errno = ENOSPC;  // a write that took nothing
      return false;
    }
    at += got;
  }
  return true;
}

FILE* temporaryFile() {
  FILE* file = std::tmpfile();
  // The flag is set on the descriptor after tmpfile() has opened it.
  if (file) fcntl(fileno(file), F_SETFD, FD_CLOEXEC);
  return file;
}
