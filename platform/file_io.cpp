#include "platform/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool readFully(int fd, char* buffer, std::size_t length, long long offset) {
  std::size_t done = 0;
  while (done < length) {
    ssize_t got = pread(fd, buffer + done, length - done, offset + static_cast<long long>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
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
