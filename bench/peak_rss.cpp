// Runs a program and writes its peak resident set (kB) to a file. Linked
// statically and kept tiny: a child's peak counts the pages of the process it
// was forked from, so the large bench driver must not be that process.
// Usage: peak_rss OUTPUT_FILE PROGRAM [ARGS...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  pid_t pid = fork();
  if (pid == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int raw = 0;
  struct rusage usage {};
  if (wait4(pid, &raw, 0, &usage) < 0) return 126;
  if (FILE* out = std::fopen(argv[1], "w")) {
    std::fprintf(out, "%ld\n", usage.ru_maxrss);
    std::fclose(out);
  }
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}
