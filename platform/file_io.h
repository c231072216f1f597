// Whole reads and writes on file descriptors: a short transfer or EINTR is
// carried on, never taken for the end.
#pragma once
#include <cstddef>
#include <cstdio>

// `length` bytes at `offset`; false at an error or the end of the file.
bool readFully(int fd, char* buffer, std::size_t length, long long offset);
// Up to `length` bytes at `offset`: what was read, fewer only at the end of
// the file or an error.
std::size_t readAt(int fd, long long offset, unsigned char* into, std::size_t length);
bool writeFully(int fd, const char* bytes, std::size_t length);
// Bytes start..end of `from` (to its end when `end` is -1) written to `to`
// in chunks; false at a failed read or write, with errno set (EIO when
// `from` ends before `end`).
bool copyFileBytes(int from, long long start, long long end, int to);

// An anonymous temporary file, as tmpfile() makes it, that no started
// program inherits; null when none could be made.
FILE* temporaryFile();
