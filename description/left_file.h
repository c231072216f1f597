// Description files in a directory: those an unpacker left, or one put into
// the working directory from outside. Found in every spelling, read by one
// reader, removed.
#pragma once
#include <string>
#include <vector>

#include "description/fetched.h"

// Every spelling of FILE_ID.DIZ, DESC.SDI and FILE_ID.ANS in a directory,
// from one read of it: the exact one first, then the others in byte order.
// Unpackers keep the case stored in the archive.
struct DescriptionFiles {
  std::vector<std::string> diz, sdi, ans;
};
// "" and "." stand for the working directory.
DescriptionFiles descriptionFilesIn(const std::string& directory);
// Of the files found, the chosen member's alone, when the walk of the
// headers named it (an ANSI one stays one); all of them for "".
DescriptionFiles onlyChosen(const DescriptionFiles& files, const std::string& memberFile);

// Reads the description file of `files` in `directory`, if any: a
// FILE_ID.DIZ, else a DESC.SDI, else a FILE_ID.ANS; a regular file only,
// opened without following links. Sets fetched's kind, outcome, bytes and
// ansi; leaves it as it is when there is none.
void readLeftFile(const std::string& directory, const DescriptionFiles& files, FetchedDescription& fetched);
// Unlinks them all, links included.
void removeDescriptionFiles(const std::string& directory, const DescriptionFiles& files);

// A FILE_ID.DIZ or DESC.SDI put into the working directory from outside,
// read as a file an unpacker left is (a FILE_ID.ANS there is none), then
// every description file there removed: left there, it would be taken for
// the next file's description.
FetchedDescription takeFileLeftInWorkingDirectory();
// Deletes FILE_ID.DIZ, DESC.SDI and FILE_ID.ANS, in every spelling, from the
// working directory, so that one left by an earlier run is not taken for a
// file's description.
void deleteDescriptionFiles();
// Only the unpackers put files into the working directory: once it has
// been read and cleaned, it stays clean until the next one runs there.
void workingDirectoryCleaned();
