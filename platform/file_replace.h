// A small text file (the configuration) replaced whole, or not at all: the
// old file stays as it was until the new text is complete on the disk.
#pragma once
#include <string>

// The file opened for writing to see that it can be written; nothing in it
// is changed. A file that is not there yet is made and removed again.
struct WriteCheck {
  bool writable = false;
  int error = 0;      // why not, an errno value
  int fd = -1;        // the existing file, for a write in place
  bool existed = false;
  std::string host;   // its host path
};
WriteCheck checkWritable(const std::string& dosName);

// The text goes to a temporary beside the file (mode, owner and group of
// the old file), synced, and renamed over it; a symbolic link is kept and
// its target replaced. Where no temporary can be made there, or renaming
// would part hard links or change the owner, the file is written in place
// and synced. Closes the check's descriptor; false when nothing complete
// could be written.
bool replaceWholeFile(WriteCheck& check, const std::string& text);
// Closes the check's descriptor without writing.
void dropWriteCheck(WriteCheck& check);
