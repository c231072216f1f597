// Starting an outside program from an argument list: no shell, standard
// input and output on /dev/null, waited for.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/shortage.h"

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
  int startError = 0;         // NotStarted: the errno of the fork, pipe, descriptor or exec that failed, 0 if none
};


// Runs argv[0] (searched on PATH) in `directory` (the working directory when
// empty) under the limits, and waits for it.
RunResult runLimited(const std::vector<std::string>& argv, const RunLimits& limits = {},
                     const std::string& directory = {});

// Whether a program of that name is found on PATH (or at its path) and may
// be executed.
bool programFound(const std::string& name);

// A helper program of this tool that answers on its standard output. It is
// started with posix_spawn (no fork, so any thread may start it) in a
// session of its own, with /dev/null as its input and error output and no
// other descriptor of the program; it runs at most `seconds` and may write
// at most outputBytes.
struct CollectLimits {
  int seconds = 60;
  std::size_t outputBytes = (1 << 20) + 64;
  int slowMilliseconds = 100;  // past this, whenSlow is called once
  void (*whenSlow)() = nullptr;
};
// Runs argv[0] (a path: PATH is not searched) and waits for it; output
// holds what it wrote. OverLimit when it ran too long or wrote too much;
// Stopped at a stop signal; NotStarted when it could not be started;
// exitStatus -1 when it was killed by a signal.
RunResult runCollecting(const std::vector<std::string>& argv, const CollectLimits& limits, std::string& output);

// The path of a program installed with this one: beside the running
// binary, else in fallbackDirectory; "" when neither holds it.
std::string besideThisProgram(const std::string& name, const std::string& fallbackDirectory);

// For a helper program at its start: its address space may grow by at most
// memoryBytes from now, it leaves no core, and it dies when `parent` (the
// program that started it) ends. False when that program is already gone.
bool leashThisProcess(long long memoryBytes, long parent);

// Returns the exit status, or -1 when the program could not be started or
// did not end by itself.
int runProgramWaiting(const std::vector<std::string>& argv);
