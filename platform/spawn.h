// Starting an outside program from an argument list: no shell, standard
// input and output on /dev/null, waited for.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// How a run of an unpacker ended.
enum class RunEnd {
  Finished,    // it ended by itself; exitStatus holds its status
  NotStarted,  // the program could not be started
  OverLimit,   // it wrote more than a file may hold, or ran too long: killed
  Stopped,     // a stop signal came for this program: the child was killed
};

struct RunLimits {
  long long fileBytes = 1 << 20;  // most a file written by the child may hold
  int seconds = 60;               // longest run before the child is killed
};

struct RunResult {
  RunEnd end = RunEnd::NotStarted;
  int exitStatus = -1;
  bool programFound = false;  // argv[0] was found on PATH (NotStarted otherwise means it is missing)
  bool overTime = false;      // OverLimit because it ran too long, not because it wrote too much
};

// Runs argv[0] (searched on PATH) in `directory` (the working directory when
// empty) under the limits, and waits for it.
RunResult runLimited(const std::vector<std::string>& argv, const RunLimits& limits = {},
                     const std::string& directory = {});

// Whether a program of that name is found on PATH (or at its path) and may
// be executed.
bool programFound(const std::string& name);

// A piece of work done in a child process of this program (a fork, no
// program started), so that what it takes is bounded: its address space
// grows by at most memoryBytes past what the program had, it runs at most
// `seconds`, and it may hand back at most outputBytes.
struct ChildLimits {
  long long memoryBytes = 256LL << 20;
  int seconds = 60;
  std::size_t outputBytes = (1 << 20) + 64;
  int slowMilliseconds = 100;  // past this, whenSlow is called once
  void (*whenSlow)() = nullptr;
};
// Runs work(fd, context) in the child, which writes its answer to fd; the
// child's exit status is what work returns. output holds what it wrote.
// OverLimit when it ran too long or wrote too much; Stopped at a stop signal;
// exitStatus -1 when the child was killed by a signal.
RunResult runInChild(int (*work)(int fd, void* context), void* context, const ChildLimits& limits,
                     std::string& output);

// Returns the exit status, or -1 when the program could not be started or
// did not end by itself.
int runProgramWaiting(const std::vector<std::string>& argv);
