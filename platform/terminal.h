// The ncursesw terminal backend: only main() starts and stops it.
#pragma once
#include <string>

// False with a reason when there is no usable terminal.
bool terminalStart(std::string& error);
// Leaves full-screen mode; the terminal is as it was before the start.
void terminalStop();
