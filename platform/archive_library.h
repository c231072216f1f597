// libarchive is loaded when the first archive is read through it: a run
// that reads none does not load it, nor the libraries it brings along,
// before the first screen. The functions the program calls are defined in
// archive_library.cpp and go to the loaded library.
#pragma once

// The address of a libarchive function; null when the library is missing
// (the archive then reads as one without a description).
void* archiveFunction(const char* name);
