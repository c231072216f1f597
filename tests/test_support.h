// Shared helpers for the tests: a fresh program state, a scratch directory.
#pragma once
#include <string>
#include <vector>

#include "console/keycodes.h"

// Resets every subsystem and the headless backend (no mouse).
void freshProgram();
// Runs the program with these arguments (the program name is added); returns
// the exit status.
int runWith(const std::vector<std::string>& args);

// A new empty directory that is the working directory until the returned
// object is destroyed; removed afterwards.
struct ScratchDir {
  ScratchDir();
  ~ScratchDir();
  std::string path;  // absolute, without trailing slash
  std::string previous;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
