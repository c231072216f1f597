// Baseline for the batch ZIP row: what the work costs in one process with
// nothing around it. For each archive of a directory, in listing order: a
// stat, its central directory and description read with zlib, one line
// written. Usage: zip_loop DIRECTORY/ COUNT OUTPUT   (archives F0000000.ZIP ...)
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "description/zip_directory.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: zip_loop DIRECTORY/ COUNT OUTPUT\n");
    return 2;
  }
  int count = std::atoi(argv[2]), described = 0;
  FILE* out = std::fopen(argv[3], "wb");
  if (!out) return 1;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "F%07d.ZIP", i);
    std::string path = std::string(argv[1]) + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    ZipDescription read = readZipDescription(path);
    if (!read.decided || read.outcome != ExtractionOutcome::Description) continue;
    ++described;
    std::string first = read.bytes.substr(0, read.bytes.find('\r'));
    std::fprintf(out, "%-12s %10lld  %s\r\n", name, static_cast<long long>(st.st_size), first.c_str());
  }
  std::fclose(out);
  std::printf("%d of %d described\n", described, count);
  return described == count ? 0 : 1;
}
