// Baseline for the archive row: posix_spawns the unzip the pass runs for each
// archive of a directory, in listing order, then reads and deletes the
// FILE_ID.DIZ it left in the working directory.
// Usage: unzip_loop DIRECTORY/ COUNT   (archives F0000000.ZIP ...)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {
int unzipOne(const std::string& archive) {
  std::vector<std::string> argv{"unzip", "-o", "-C", "-j", "-qq", archive, "file_id.diz", "desc.sdi"};
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

long readAndDelete(const char* name) {
  FILE* f = std::fopen(name, "rb");
  if (!f) return -1;
  char buffer[4096];
  long total = 0;
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) total += static_cast<long>(got);
  std::fclose(f);
  unlink(name);
  return total;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: unzip_loop DIRECTORY/ COUNT\n");
    return 2;
  }
  int count = std::atoi(argv[2]);
  int described = 0;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "F%07d.ZIP", i);
    unzipOne(std::string(argv[1]) + name);
    if (readAndDelete("FILE_ID.DIZ") > 0) ++described;
  }
  std::printf("%d of %d described\n", described, count);
  return described == count ? 0 : 1;
}
