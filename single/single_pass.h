// Passes over one area that change only the entries they name: a
// description given or taken from the archive, an entry dropped, a file
// added, a list's words taken in, an entry brought from another area. Each
// is the area pass with an operator of its own, so the listing is written
// only by the pass's commit.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "filelist/pass.h"
#include "platform/cp437.h"

// What is to become of the entries of one name.
struct EntryPlan {
  enum Kind {
    Describe,  // the given text, or the archive's words when there is none
    Remove,    // the entry dropped
    Bring,     // a new file's entry written as `entryBytes` hold it
    Edit,      // the full-screen editor on the entry as the listing holds it
  } kind = Describe;
  bool textGiven = false;  // Describe: `text` holds the words (else the archive's)
  std::string text;        // CP437 lines, LF or CR LF between them
  bool listedToo = true;   // Describe: entries already listed take the words too (else kept)
  bool addWhenNew = true;  // Describe: a file on disk that no listing names gets an entry
  std::string entryBytes;  // Bring: the entry's lines, CR LF ended
};

struct SinglePassRequest {
  AreaRecord area;                         // the area whose listing the pass goes over
  std::map<std::string, EntryPlan> plans;  // by upper-cased name
  bool dryRun = false;
  bool waitForLock = false;
  std::string historyDirectory;
  int historyKeep = 10;
  Charset charset = Charset::Utf8;  // of the dry run's diff
  // The command and the options that change what it writes, as the history
  // records the run.
  std::string runMode = "single file";
  std::string runOptions;
};

// What became of one name.
struct NameOutcome {
  std::string name;  // upper-cased
  std::string what;  // "described", "removed", "not listed", ...
  bool done = false;  // false: something asked for was not done
};

struct SinglePassResult {
  AreaRecord area;  // the request's
  PassResult pass;
  std::vector<NameOutcome> names;  // every planned name, in the order they were met
  std::string diff;                // a dry run's unified diff of the listing; "" when nothing changes
  bool changed = false;            // the new listing differs from the old
};

// The pass over the request's area with the plans' operator.
SinglePassResult runSingleFilePass(const SinglePassRequest& request);

// Text as the sysop gave it, as the listing's bytes: UTF-8 taken back to
// code page 437 when every character has a form there, else the bytes as
// they are.
std::string textAsListingBytes(const std::string& given);
