// A description as an unpacker left it or an in-process read gave it.
#pragma once
#include <string>

#include "description/outcome.h"

struct FetchedDescription {
  enum Kind { Nothing, Text, Unopenable } kind = Nothing;
  std::string bytes;     // the description file as it was unpacked
  bool stopped = false;  // a stop signal ended the unpacker or the read
  // why there is a description or none (NotAnArchive when nothing was read)
  ExtractionOutcome outcome = ExtractionOutcome::NotAnArchive;
  const char* unpacker = "";  // the program that ran, "" for none or an in-process read
  bool unpackerRan = false;   // an unpacker was started in the directory
  bool ansi = false;          // the file is a FILE_ID.ANS, drawn to text when loaded
};
