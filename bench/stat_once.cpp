// Baseline for the pass rows: reads a listing and stats each listed name once,
// nothing else. Usage: stat_once LISTING DIRECTORY/
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: stat_once LISTING DIRECTORY/\n");
    return 2;
  }
  FILE* listing = std::fopen(argv[1], "rb");
  if (!listing) return 1;
  std::string path = argv[2];
  const std::size_t dirLength = path.size();
  char line[512];
  long found = 0, entries = 0;
  while (std::fgets(line, sizeof line, listing)) {
    unsigned char first = static_cast<unsigned char>(line[0]);
    if (first < 0x21 || first > 0x7E) continue;  // not an entry line
    std::size_t n = std::strcspn(line, " \r\n");
    path.resize(dirLength);
    path.append(line, n);
    struct stat st;
    ++entries;
    if (stat(path.c_str(), &st) == 0) ++found;
  }
  std::fclose(listing);
  std::printf("%ld of %ld\n", found, entries);
  return 0;
}
