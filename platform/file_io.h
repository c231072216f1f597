// Whole reads and writes on file descriptors: a short transfer or EINTR is
// carried on, never taken for the end.
#pragma once
#include <cstddef>
#include <cstdio>

// `length` bytes at `offset`; false at an error or the end of the file.
bool readFully(int fd, char* buffer, std::size_t length, long long offset);
bool writeFully(int fd, const char* bytes, std::size_t length);

// An anonymous temporary file, as tmpfile() makes it, that no started
// program inherits; null when none could be made.
FILE* temporaryFile();
