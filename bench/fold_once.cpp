// Baseline for the case-folded pass row: the least a pass over a listing
// whose names differ in letter case from the disk's must do. One read of the
// directory into a table of upper-cased names, one fstatat per listed file
// under its spelling on the disk, every line written to a new file, fsync,
// rename. Usage: fold_once LISTING DIRECTORY/
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {
std::string upper(const char* text, std::size_t length) {
  std::string out(text, length);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fold_once LISTING DIRECTORY/\n");
    return 2;
  }
  DIR* dir = opendir(argv[2]);
  FILE* listing = std::fopen(argv[1], "rb");
  std::string outName = std::string(argv[1]) + ".fold";
  FILE* out = std::fopen(outName.c_str(), "wb");
  if (!dir || !listing || !out) return 1;
  std::unordered_map<std::string, std::string> names;
  while (dirent* e = readdir(dir)) names.emplace(upper(e->d_name, std::strlen(e->d_name)), e->d_name);
  char line[512];
  long found = 0, entries = 0;
  while (std::fgets(line, sizeof line, listing)) {
    std::fputs(line, out);
    unsigned char first = static_cast<unsigned char>(line[0]);
    if (first < 0x21 || first > 0x7E) continue;  // not an entry line
    ++entries;
    auto it = names.find(upper(line, std::strcspn(line, " \r\n")));
    struct stat st;
    if (it != names.end() && fstatat(dirfd(dir), it->second.c_str(), &st, 0) == 0) ++found;
  }
  std::fflush(out);
  fsync(fileno(out));
  std::fclose(out);
  std::fclose(listing);
  std::rename(outName.c_str(), (std::string(argv[1]) + ".folded").c_str());
  closedir(dir);
  std::printf("%ld of %ld\n", found, entries);
  return found == entries ? 0 : 1;
}
