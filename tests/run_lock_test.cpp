/*
 * Holds the lock in the test process through takeListingLock or takeDirectoryLocks, then lets a
 * board run or a second attempt meet it. A run that gets its lock returns 0; one that has to skip
 * an area because the lock is held returns 1 and names the holder's pid in its output. Locks
 * belong to the directory and not to the path it was reached by, so a held one must go back
 * through releaseListingLock before the same directory can be taken again by another path.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/run_lock.h"
#include "tests/cron_board.h"
#include "tests/test_support.h"

// The lock beside the listing: met through every path to the directory,
// made only as a plain file of the board's, never through a planted name,
// and waited for no longer than the limit.

namespace fs = std::filesystem;

namespace {
// The lock lies in the same directory as DOZIDOD.AVO, so a test can put something under its name
// before a run gets there.
std::string lockOf(const CronBoard& board) { return board.root + "/FILES/.rezevori.lock"; }
}  // namespace

TEST(ListingLock, MadeBesideTheListingWithItsOwnerAndNoWriteForOthers) {
  CronBoard board;
  board.make(3, 3);
  std::string listing = board.root + "/FILES/DOZIDOD.AVO";
  // Others may write the listing here, so a lock with the same mode would show up as 0666 below.
  ASSERT_EQ(chmod(listing.c_str(), 0666), 0);
  // Ids other than root's tell the listing's owner apart from the owner of the process that makes
  // the lock. Changing them needs root.
  ASSERT_EQ(chown(listing.c_str(), 65534, 65534), 0) << "the tests run as root";
  std::string out;
  EXPECT_EQ(board.run("--batch 1 --quiet", out), 0) << out;
  struct stat st {};
  // lstat looks at the name itself; stat would follow a symlink and report its target as a regular
  // file.
  ASSERT_EQ(lstat(lockOf(board).c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  // The mask keeps the setuid, setgid and sticky bits along with the permissions, so those must be
  // clear too: a listing of 0666 gives a lock of 0660.
  EXPECT_EQ(st.st_mode & 07777, 0660u) << "the listing's group may write it; others may not";
  // The lock is no upload.
  EXPECT_EQ(board.run("--batch 1 --quiet --add-new", out), 0) << out;
  // The lock file is still in the directory after the first run, so --add-new does meet it. Both
  // spellings are looked for, in case a name is entered in capitals.
  EXPECT_EQ(board.listing().find("REZEVORI.LOCK"), std::string::npos) << board.listing();
  EXPECT_EQ(board.listing().find(".rezevori"), std::string::npos) << board.listing();
}

TEST(ListingLock, MetThroughEveryPathToTheDirectory) {
  CronBoard board;
  board.make(3, 3);
  // The lock is taken through ALIAS while the run goes by FILES, so a lock tied to the path text
  // would let both in.
  fs::create_directory_symlink(board.root + "/FILES", board.root + "/ALIAS");
  // A second board configuration reaches the same directory through the link.
  LockAttempt held = takeListingLock(board.root + "/ALIAS/DOZIDOD.AVO", LockWait{});
  ASSERT_EQ(held.end, LockEnd::Taken) << held.error;
  std::string out;
  EXPECT_EQ(board.run("--batch 1 --quiet", out), 1);
  // The holder is this very process, which is why its own pid is expected in the output.
  EXPECT_NE(out.find("skipped: being processed by the run with pid " + std::to_string(getpid())), std::string::npos)
      << out;
  // Released before the second half: BOUND leads to the same directory, and the attempt there
  // would otherwise not end in Taken.
  releaseListingLock(held.fd);

  // A bind mount is another path to the same inode, where the test may mount.
  fs::create_directory(board.root + "/BOUND");
  // Mounting needs privileges that the test may lack. The skip comes after the symlink half has
  // been checked and its lock released.
  if (mount((board.root + "/FILES").c_str(), (board.root + "/BOUND").c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "no bind mount here: " << std::strerror(errno);
  held = takeListingLock(board.root + "/BOUND/DOZIDOD.AVO", LockWait{});
  ASSERT_EQ(held.end, LockEnd::Taken) << held.error;
  EXPECT_EQ(board.run("--batch 1 --quiet", out), 1);
  EXPECT_NE(out.find("skipped: being processed by"), std::string::npos) << out;
  releaseListingLock(held.fd);
  // The mount is taken away while the board still exists, so that its directories are no longer in
  // use.
  EXPECT_EQ(umount((board.root + "/BOUND").c_str()), 0);
}

TEST(ListingLock, PlantedNamesAreNeverFollowedNorBelieved) {
  struct Case {
    const char* what;
    // An ASSERT in a void lambda leaves only that lambda: a plant that fails marks the test as
    // failed, but the loop still runs the case.
    std::function<void(const CronBoard&)> plant;
  };
  // Each case puts something else under the lock's name before the run. Those that lead to another
  // file give it known contents, so that a write through the link would show.
  const Case cases[] = {
      {"a symlink to a file elsewhere",
       [](const CronBoard& b) {
         writeFile(b.root + "/target", "keep me");
         fs::create_symlink(b.root + "/target", lockOf(b));
       }},
      {"a symlink to nowhere", [](const CronBoard& b) { fs::create_symlink(b.root + "/nowhere", lockOf(b)); }},
      {"a fifo", [](const CronBoard& b) { ASSERT_EQ(mkfifo(lockOf(b).c_str(), 0666), 0); }},
      {"another user's file holding a number",
       [](const CronBoard& b) {
         writeFile(lockOf(b), "1\n");
         ASSERT_EQ(chown(lockOf(b).c_str(), 12345, 12345), 0);
       }},
      {"a link of another file", [](const CronBoard& b) {
         writeFile(b.root + "/target", "keep me");
         ASSERT_EQ(link((b.root + "/target").c_str(), lockOf(b).c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CronBoard board;
    board.make(3, 3);
    c.plant(board);
    std::string out;
    // A planted name must not stop the run: it still gets a lock and returns 0.
    EXPECT_EQ(board.run("--batch 1 --quiet", out), 0) << out;
    struct stat st {};
    ASSERT_EQ(lstat(lockOf(board).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The hard link case starts with two links, the target and the lock name. A count of 1 shows
    // that the name now stands for a file of its own.
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(st.st_mode & 0002, 0u);
    // Only the symlink and the hard link to a file make a target; the other cases have nothing to
    // compare.
    if (fs::exists(board.root + "/target")) {
      EXPECT_EQ(readFile(board.root + "/target"), "keep me");
    }
  }
  // Bytes in a held lock file name nobody: the holder comes from the kernel.
  CronBoard board;
  board.make(3, 3);
  LockAttempt held = takeListingLock(board.root + "/FILES/DOZIDOD.AVO", LockWait{});
  ASSERT_EQ(held.end, LockEnd::Taken) << held.error;
  // The file now says 1 while this process holds the lock, so a run that read the pid from the
  // file would name the wrong holder.
  writeFile(lockOf(board), "1\n");
  std::string out;
  EXPECT_EQ(board.run("--batch 1 --quiet", out), 1);
  EXPECT_NE(out.find("the run with pid " + std::to_string(getpid())), std::string::npos) << out;
  releaseListingLock(held.fd);
}

TEST(ListingLock, WaitingEndsAtTheLimitAndTheRunGoesOn) {
  CronBoard board;
  board.make(3, 3);
  LockAttempt held = takeListingLock(board.root + "/FILES/DOZIDOD.AVO", LockWait{});
  ASSERT_EQ(held.end, LockEnd::Taken) << held.error;
  const std::string before = board.listing();
  std::string out;
  auto start = std::chrono::steady_clock::now();
  // The limit is one second, and area 1 stays held all that time. The result is 1 although the
  // other area is still visited.
  EXPECT_EQ(board.run("--batch all --quiet --wait --wait-limit 1", out), 1);
  auto took = std::chrono::steady_clock::now() - start;
  // The lower bound leaves 100 ms for clocks and rounding, and the upper one is wide enough for a
  // slow machine while still catching a wait without end.
  EXPECT_GE(took, std::chrono::milliseconds(900));
  EXPECT_LT(took, std::chrono::seconds(20));
  EXPECT_NE(out.find("area 1 Games: skipped: still being processed by the run with pid " + std::to_string(getpid()) +
                     " after 1 s (--wait-limit)"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("area 2 Disc"), std::string::npos) << "the run goes on: " << out;
  EXPECT_EQ(board.listing(), before);
  releaseListingLock(held.fd);
}

TEST(ListingLock, SeveralDirectoriesEachOnceInOneOrder) {
  ScratchDir dir;
  fs::create_directory(dir.path + "/a");
  fs::create_directory(dir.path + "/b");
  fs::create_directory_symlink(dir.path + "/a", dir.path + "/a2");
  writeFile(dir.path + "/a/LIST", "x\r\n");
  struct stat listing {};
  ASSERT_EQ(stat((dir.path + "/a/LIST").c_str(), &listing), 0);
  std::vector<int> fds;
  // Three paths but two directories, since a2 is a link to a: two descriptors are expected.
  LockAttempt all = takeDirectoryLocks({dir.path + "/b", dir.path + "/a", dir.path + "/a2"}, listing, LockWait{}, fds);
  ASSERT_EQ(all.end, LockEnd::Taken) << all.error;
  EXPECT_EQ(fds.size(), 2u) << "one directory by two paths is locked once";
  // Another command over one of them finds it held, and takes nothing.
  std::vector<int> other;
  EXPECT_EQ(takeDirectoryLocks({dir.path + "/a2"}, listing, LockWait{}, other).end, LockEnd::Busy);
  // A failed attempt leaves the vector empty, so its caller has nothing to release.
  EXPECT_TRUE(other.empty());
  for (int& fd : fds) releaseListingLock(fd);
  // The same call as before now succeeds, which shows that only the first set of locks stood in
  // its way.
  EXPECT_EQ(takeDirectoryLocks({dir.path + "/a2"}, listing, LockWait{}, other).end, LockEnd::Taken);
  for (int& fd : other) releaseListingLock(fd);
}
