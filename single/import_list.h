// A foreign description list taken into an area: every file it names that
// is in the download directory gets an entry with the list's words.
#pragma once
#include <string>
#include <vector>

#include "single/foreign_list.h"
#include "single/single_pass.h"

struct ImportResult {
  ForeignFormat format = ForeignFormat::Unknown;  // Unknown: the lines did not tell, nothing was done
  SinglePassResult pass;  // no pass (NoPassOpen) when no file the list names is on the disk
  std::vector<std::string> notOnDisk;  // named by the list, not in the download directory
  std::vector<std::string> notNamed;   // in the download directory, not named by the list
  std::string warning;                 // the list's bytes look like another code page
  bool fromUtf8 = false;               // the list was UTF-8, taken back to code page 437
};

// The plans of a list for the area of `base`: with `replace`,
// entries already listed take the list's words too. `base` gives the
// pass's settings.
ImportResult importForeignList(const std::string& listBytes, ForeignFormat format, bool replace,
                               const SinglePassRequest& base);
// Which other code page the bytes look like; "" when none.
std::string otherCodePage(const std::string& bytes);
