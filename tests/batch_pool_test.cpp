/*
 * Checks how the source of a description is chosen and how the read-ahead pool supplies
 * descriptions to the pass. A source is made from names alone, may be narrowed by reading the
 * archive's headers, and is then fetched in a given directory. The pool tests put a fake unzip on
 * the path that logs the directory of each run, so the number of runs and the process that made
 * them can be checked. Some run the whole batch; others play the pass themselves, taking an
 * entry's result and then reporting the entry as reached. Batch state is global and is reset after
 * each use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "batch/batch_pass.h"
#include "tests/filelist_board.h"

// Where a description comes from, and the batch read-ahead that unpacks
// archives ahead of the pass: every archive it holds is one the pass will
// ask for, it never holds more than its window, and the pass gets the same
// descriptions with any number of jobs.

namespace fs = std::filesystem;

namespace {
// One row of the table below: the first three fields are the input, the others are what
// descriptionSource must answer.
struct SourceCase {
  const char* extension;
  const char* name;
  const char* host;
  DescriptionSource::Kind kind;
  const char* unpacker;
  ExtractionOutcome outcome;
  bool knownArchive;
};

TEST(DescriptionSource, MadeFromTheExtensionTheNameAndTheHostPath) {
  using K = DescriptionSource;
  using O = ExtractionOutcome;
  const SourceCase cases[] = {
      {".ZIP", "GAME.ZIP", "/b/GAME.ZIP", K::Unpacker, "unzip", O::NotAnArchive, true},
      {".zip", "game.zip", "/b/game.zip", K::None, "", O::NotAnArchive, false},  // capitals only, as ever
      {".ARJ", "GAME.ARJ", "/b/GAME.ARJ", K::HeadersFirst, "arj", O::NotAnArchive, true},
      {".arc", "old.arc", "/b/old.arc", K::HeadersFirst, "nomarch", O::NotAnArchive, true},
      {".PAK", "OLD.PAK", "/b/OLD.PAK", K::HeadersFirst, "unar", O::NotAnArchive, true},
      {".Zoo", "OLD.Zoo", "/b/OLD.Zoo", K::HeadersFirst, "unar", O::NotAnArchive, true},
      {".EXE", "SETUP.EXE", "/b/SETUP.EXE", K::HeadersFirst, "", O::NotAnArchive, false},
      {".lzh", "old.lzh", "/b/old.lzh", K::InProcess, "", O::NotAnArchive, true},
      {".TXT", "READ.TXT", "/b/READ.TXT", K::None, "", O::NotAnArchive, false},
      {".ZIP", "A&B.ZIP", "/b/A&B.ZIP", K::None, "", O::NameRefused, true},
      {".LZH", "A&B.LZH", "/b/A&B.LZH", K::InProcess, "", O::NotAnArchive, true},  // libarchive gets a path
      {".LZH", "A:B.LZH", "/b/A:B.LZH", K::None, "", O::NameRefused, true},
      {".ZIP", "GONE.ZIP", "", K::None, "", O::Unopenable, true},
      {".RAR", "GONE.RAR", "", K::None, "", O::NameRefused, true},
      {".TXT", "A&B.TXT", "", K::None, "", O::NotAnArchive, false},
  };
  for (const SourceCase& c : cases) {
    DescriptionSource source = descriptionSource(c.extension, c.name, c.host);
    EXPECT_EQ(source.kind, c.kind) << c.name;
    EXPECT_STREQ(source.unpackerName, c.unpacker) << c.name;
    EXPECT_EQ(source.outcome, c.outcome) << c.name;
    EXPECT_EQ(source.knownArchive, c.knownArchive) << c.name;
    // Unpackers write their output into a directory, so just the two kinds that may run one need
    // it; in-process reading and refused names do not.
    EXPECT_EQ(needsDirectory(source), c.kind == K::Unpacker || c.kind == K::HeadersFirst) << c.name;
    // A source of kind HeadersFirst has no arguments yet, although its unpacker may already be
    // named; only a plain Unpacker source has its command line ready.
    EXPECT_EQ(source.arguments.empty(), c.kind != K::Unpacker) << c.name;
    // Without anything to read, the path in the source is left open and not checked.
    if (c.kind != K::None) {
      EXPECT_EQ(source.archiveHost, c.host) << c.name;
    }
  }
}

// A name that starts with a dash would be read as an option. The relative path gets "./" in front,
// and the plain form must not appear among the arguments even once.
TEST(DescriptionSource, PathsNeverReachTheUnpackerAsOptions) {
  DescriptionSource source = descriptionSource(".ZIP", "-X.ZIP", "-X.ZIP");
  ASSERT_EQ(source.kind, DescriptionSource::Unpacker);
  EXPECT_EQ(std::count(source.arguments.begin(), source.arguments.end(), "./-X.ZIP"), 1);
  EXPECT_EQ(std::count(source.arguments.begin(), source.arguments.end(), "-X.ZIP"), 0);
}

TEST(DescriptionSource, HeadersThatCannotBeReadGiveNothingToRun) {
  ScratchDir dir;
  // The name alone makes this a HeadersFirst source; reading the headers finds no file and turns
  // it into None, with the unpacker's name cleared as well.
  DescriptionSource missing = readHeaders(descriptionSource(".ARJ", "GONE.ARJ", dir.path + "/GONE.ARJ"));
  EXPECT_EQ(missing.kind, DescriptionSource::None);
  EXPECT_EQ(missing.outcome, ExtractionOutcome::Unopenable);
  EXPECT_STREQ(missing.unpackerName, "");
  // Starts with the two letters of a DOS program but holds only zero bytes after them, so it can
  // be opened and yet contains no archive. The outcome therefore differs from that of the absent
  // file above.
  writeFile(dir.path + "/PLAIN.EXE", "MZ" + std::string(3000, '\0'));
  DescriptionSource plain = readHeaders(descriptionSource(".EXE", "PLAIN.EXE", dir.path + "/PLAIN.EXE"));
  EXPECT_EQ(plain.kind, DescriptionSource::None);
  EXPECT_EQ(plain.outcome, ExtractionOutcome::NotAnArchive);
  EXPECT_FALSE(plain.knownArchive);
  // Fetching from such a source passes its outcome on and starts no unpacker.
  FetchedDescription fetched = fetchDescription(missing, dir.path);
  EXPECT_EQ(fetched.kind, FetchedDescription::Nothing);
  EXPECT_EQ(fetched.outcome, ExtractionOutcome::Unopenable);
  EXPECT_FALSE(fetched.unpackerRan);
}

// A board whose unzip writes "Text of NAME" and notes the directory it ran in.
struct PoolBoard : Board {
  // Members are initialised in this order, after the base class has made the directory. The old
  // path is thus saved before the constructor's body changes the environment.
  std::string bin = dir.path + "/bin", runs = dir.path + "/unzip-runs", oldPath = std::getenv("PATH");
  PoolBoard() {
    fs::create_directories(bin);
    // The script takes its fifth argument as the archive, so it depends on the order in which the
    // unzip arguments are built. Each description contains its archive's name, which exposes a
    // result delivered to the wrong entry.
    writeFile(bin + "/unzip", "#!/bin/sh\npwd >> " + shq(runs) +
                                  "\nprintf 'Text of %s\\r\\n' \"$(basename \"$5\")\" > FILE_ID.DIZ\n");
    fs::permissions(bin + "/unzip", fs::perms::owner_all);
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    fs::current_path(dir.path);
  }
  ~PoolBoard() { setenv("PATH", oldPath.c_str(), 1); }
  // Gives the last path component of each logged run and deletes the log, so each call reports
  // only the runs since the call before. Call it once per batch, after the workers have finished.
  std::vector<std::string> runDirectories() const {
    std::vector<std::string> lines;
    std::string text = fs::exists(runs) ? readFile(runs) : "";
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(fs::path(text.substr(at, end - at)).filename().string());
    fs::remove(runs);
    return lines;
  }
};

// Archives one entry in `every`, among missing files, text files,
// continuation lines and a line cut in two by its length; what follows a
// Ctrl-Z is no part of the listing.
std::string mixedListing(PoolBoard& board, int entries, int every) {
  std::string listing = " ===== Mixed =====\r\n";
  for (int i = 0; i < entries; ++i) {
    char name[16];
    // The archive test comes first: with one archive in 9, entry 36 also satisfies the rule for
    // text files and still becomes an archive. Entries that meet neither rule get a name without a
    // file.
    if (i % every == 0) {
      std::snprintf(name, sizeof name, "A%05d.ZIP", i);
      board.file(name, "zip");
    } else if (i % 5 == 1) {
      std::snprintf(name, sizeof name, "T%05d.TXT", i);
      board.file(name, "text");
    } else {
      std::snprintf(name, sizeof name, "M%05d.ZIP", i);
    }
    listing += std::string(name) + "  1,000  01-01-90  Old text";
    // Entry 7 is made longer than one read of a line takes, so its tail begins like an entry of
    // its own. The read-ahead and the pass must count it the same way or their entry numbers drift
    // apart.
    if (i == 7) listing += std::string(260, 'x') + "Y0000.ZIP tail";
    // Each third line, from entry 0 on, ends in a bare line feed, so both line endings occur.
    listing += i % 3 ? "\r\n" : "\n";
    if (i % 4 == 2) listing += "\x02 Uploaded by a caller\r\n";
  }
  // The name after the Ctrl-Z belongs to a real archive; reading on past the mark would add one
  // more run to the count.
  return listing + "\x1a" + "A00000.ZIP  1,000  01-01-90  after the end\r\n";
}

// The listing is written anew each time because the pass rewrites it in place; this gives every
// number of jobs the same start. The result is read before the states are reset for the next call.
std::string batchListing(PoolBoard& board, const std::string& listing, int jobs) {
  writeFile(board.listing(), listing);
  writeFile(board.dir.path + "/AREAS.DAT", areaRecord("Mixed", "C:\\FILES\\"));
  EXPECT_TRUE(openAreaFile((board.dir.path + "/AREAS.DAT").c_str()));
  resetBatchState();
  batchState.settings.jobs = jobs;
  batchState.settings.quiet = true;
  EXPECT_EQ(runBatchAreas({1}), 0);
  closeAreaFile();
  std::string written = readFile(board.listing());
  resetProgramState();
  resetBatchState();
  return written;
}
}  // namespace

TEST(ExtractionPool, EveryArchiveIsForeseenAndAnyJobsWriteTheSameListing) {
  PoolBoard board;
  std::string listing = mixedListing(board, 400, 9);
  std::string one = batchListing(board, listing, 1);
  std::vector<std::string> alone = board.runDirectories();
  // Archives stand at entries 0, 9, 18 and so on up to 396, which makes 45.
  EXPECT_EQ(alone.size(), 45u);
  // With one job the pass does its own unpacking, in a directory whose name ends in "-main". The
  // loop below relies on that ending to tell its runs from those of the workers.
  for (const std::string& dir : alone) EXPECT_EQ(dir.substr(dir.rfind('-')), "-main");
  EXPECT_NE(one.find("  Text of A00009.ZIP\r\n"), std::string::npos) << one;
  EXPECT_NE(one.find("Y0000.ZIP tail"), std::string::npos) << "the cut line stays as it was";
  for (int jobs : {2, 3, 8}) {
    EXPECT_EQ(batchListing(board, listing, jobs), one) << jobs << " jobs";
    std::vector<std::string> runs = board.runDirectories();
    // Equal counts mean that no archive was unpacked a second time, for example by a worker and
    // again by the pass.
    EXPECT_EQ(runs.size(), alone.size()) << jobs << " jobs";
    // the pass itself unpacked nothing: the read-ahead had every archive
    for (const std::string& dir : runs) EXPECT_NE(dir.substr(dir.rfind('-')), "-main") << jobs << " jobs";
  }
}

TEST(ExtractionPool, HoldsAWindowOfArchivesAndReadsTheListingAsItGoes) {
  PoolBoard board;
  const int entries = 1000, every = 10;
  std::string listing;
  for (int i = 0; i < entries; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, i % every == 0 ? "A%05d.ZIP" : "T%05d.TXT", i);
    board.file(name, "x");
    listing += std::string(name) + "  1,000  01-01-90  Old text\r\n";
  }
  openListingFiles(listing);
  ExtractionPool& pool = batchState.pool;
  // The pool gets the open backup file's descriptor and the end of the input, so it reads the
  // listing independently of the pass. Two jobs give the window of 8 checked next.
  startExtractionPool(pool, PassStart{fileno(stepPass().backupFile), stepPass().inputEnd, chosenArea().downloadPath}, 2);
  ASSERT_EQ(pool.window, 8u);
  EXPECT_EQ(listingEntries(pool), static_cast<std::size_t>(entries));
  for (int i = 0; i < entries; ++i) {
    // Checked before each entry, so the limit has to hold throughout the pass and not just at the
    // start.
    ASSERT_LE(pool.jobs.size(), pool.window);
    for (const auto& job : pool.jobs) ASSERT_EQ(job->name[0], 'A') << "a job for an entry with nothing to unpack";
    // no further ahead than the window's archives
    ASSERT_LE(pool.stream.entries, static_cast<std::size_t>(i + 1 + every * (pool.window + 1)));
    char name[16];
    std::snprintf(name, sizeof name, i % every == 0 ? "A%05d.ZIP" : "T%05d.TXT", i);
    FetchedDescription fetched;
    DescriptionSource source = batchSource(name, listedFilePath(chosenArea().downloadPath, name));
    if (i % every == 0) {
      // The empty source does not match the one the job was made for. The refusal must leave the
      // result in place, because the next call takes it with the right source.
      EXPECT_FALSE(takePrefetched(pool, static_cast<std::size_t>(i), name, DescriptionSource{}, fetched))
          << "another source takes no result";
      ASSERT_TRUE(takePrefetched(pool, static_cast<std::size_t>(i), name, source, fetched)) << name;
      EXPECT_EQ(fetched.bytes, "Text of " + std::string(name) + "\r\n");
    } else {
      EXPECT_FALSE(takePrefetched(pool, static_cast<std::size_t>(i), name, source, fetched)) << name;
    }
    // Reported after the result was taken: this tells the pool that the pass is done with the
    // entry, so it can drop the job and read further.
    entryReached(pool, static_cast<std::size_t>(i));
  }
  EXPECT_TRUE(pool.jobs.empty());
  // The workers must have ended before the log is counted and the directory is searched for
  // remains.
  stopExtractionPool(pool);
  // 1000 entries with one archive in 10 make 100 runs, one for each archive.
  EXPECT_EQ(board.runDirectories().size(), static_cast<std::size_t>(entries / every));
  for (auto& e : fs::directory_iterator(board.dir.path))
    EXPECT_EQ(e.path().filename().string().rfind(".rezevori-", 0), std::string::npos) << "a private directory stays";
  resetBatchState();
}

TEST(ExtractionPool, EntriesThePassWentByAreNotWaitedFor) {
  PoolBoard board;
  std::string listing;
  for (int i = 0; i < 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "A%05d.ZIP", i);
    board.file(name, "x");
    listing += std::string(name) + "  1,000  01-01-90  Old text\r\n";
  }
  openListingFiles(listing);
  ExtractionPool& pool = batchState.pool;
  startExtractionPool(pool, PassStart{fileno(stepPass().backupFile), stepPass().inputEnd, chosenArea().downloadPath}, 2);
  // The pass skips the first thirty (copied unchanged): the read-ahead moves on.
  for (std::size_t i = 0; i < 30; ++i) entryReached(pool, i);
  // Only jobs a worker still runs stay behind the pass, one a worker at most.
  std::size_t behind = 0, ahead = 0;
  // Sorts the remaining jobs by entry number: below 30 the pass has already gone by, from 30 on
  // the result can still be wanted.
  for (const auto& job : pool.jobs) ++(job->ordinal < 30 ? behind : ahead);
  EXPECT_LE(behind, 2u);
  EXPECT_EQ(ahead, pool.window);
  // A full window of 8 that starts at entry 30 ends at 37, so the finished part takes up none of
  // its places.
  EXPECT_EQ(pool.jobs.back()->ordinal, 37u);
  FetchedDescription fetched;
  // Entry 35 is taken although 30 to 34 were never asked for: results are found by entry, not
  // handed out in turn.
  ASSERT_TRUE(takePrefetched(pool, 35, "A00035.ZIP", batchSource("A00035.ZIP", listedFilePath(chosenArea().downloadPath, "A00035.ZIP")), fetched));
  EXPECT_EQ(fetched.bytes, "Text of A00035.ZIP\r\n");
  stopExtractionPool(pool);
  // An upper limit only, since how many of the skipped archives had already been started depends
  // on timing. More than 40 would mean that one was unpacked twice.
  EXPECT_LE(board.runDirectories().size(), 40u);
  resetBatchState();
}
