// Starting an outside program from an argument list: no shell, standard
// input and output on /dev/null, waited for.
#pragma once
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
};

// Runs argv[0] (searched on PATH) in `directory` (the working directory when
// empty) under the limits, and waits for it.
RunResult runLimited(const std::vector<std::string>& argv, const RunLimits& limits = {},
                     const std::string& directory = {});

// Whether a program of that name is found on PATH (or at its path) and may
// be executed.
bool programFound(const std::string& name);

// Returns the exit status, or -1 when the program could not be started or
// did not end by itself.
int runProgramWaiting(const std::vector<std::string>& argv);
