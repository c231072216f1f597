// Starting an outside program from an argument list: no shell, standard
// input and output on /dev/null, in the working directory, waited for.
#pragma once
#include <string>
#include <vector>

// Returns the exit status, or -1 when the program could not be started.
int runProgramWaiting(const std::vector<std::string>& argv);
