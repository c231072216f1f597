#include "platform/file_io.h"

#include <fcntl.h>
#include <unistd.h>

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

FILE* temporaryFile() {
  FILE* file = std::tmpfile();
  if (file) fcntl(fileno(file), F_SETFD, FD_CLOEXEC);
  return file;
}
