#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "batch/batch_pass.h"
#include "filelist/listing_guard.h"
#include "filelist/listing_history.h"
#include "tests/filelist_board.h"

// The steps around the replacement of a listing, each on its own: the backup
// copied where no hard link can be made, the board's lines carried over
// before the rename and after it, and a listing the board changed meanwhile
// kept as it is. This program puts its own link(), fsync() and rename() in
// front of the C library's, so a test can make a link fail, see what was
// made durable and look at the listing in the moment it is replaced.

namespace {
struct Synced {
  dev_t device;
  ino_t inode;
  long long size;
};

struct Hooks {
  bool linksFail = false;      // link() fails as on a file system without hard links
  bool recordSyncs = false;    // every fsync() is noted with the file's size at that moment
  std::vector<Synced> synced;
  std::string renameTarget;    // the rename onto this path is watched
  std::function<void()> beforeRename, afterRename;
  std::string failWritesTo;    // writes to the file of this name fail with ENOSPC
  std::string killWritingTo;   // the process dies half way through writing this file
  long long killAfter = 0;     // bytes of it written first
  std::string killAtSync;      // the process dies as this file is synced
  std::string failOpensOf;     // opens of this path with all of failOpenFlags fail with EMFILE
  int failOpenFlags = 0;
  ino_t failReadsOf = 0;       // reads of the file with this inode fail with EIO
  bool noExchange = false;     // renameat2() exchanges nothing, as on a file system that cannot
};
Hooks hooks;

template <typename F>
F realFunction(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" int link(const char* from, const char* to) {
  if (hooks.linksFail) {
    errno = EPERM;
    return -1;
  }
  static auto real = realFunction<int (*)(const char*, const char*)>("link");
  return real(from, to);
}

std::string nameOfDescriptor(int fd);

extern "C" int fsync(int fd) {
  static auto real = realFunction<int (*)(int)>("fsync");
  if (!hooks.killAtSync.empty() && nameOfDescriptor(fd) == hooks.killAtSync) _exit(9);
  int result = real(fd);
  struct stat st {};
  if (hooks.recordSyncs && result == 0 && fstat(fd, &st) == 0)
    hooks.synced.push_back({st.st_dev, st.st_ino, static_cast<long long>(st.st_size)});
  return result;
}

std::string nameOfDescriptor(int fd) {
  char link[64], name[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, name, sizeof name - 1);
  return n > 0 ? std::string(name, static_cast<std::size_t>(n)) : std::string();
}

extern "C" ssize_t write(int fd, const void* bytes, size_t length) {
  static auto real = realFunction<ssize_t (*)(int, const void*, size_t)>("write");
  if ((!hooks.failWritesTo.empty() || !hooks.killWritingTo.empty()) && fd > 2) {
    std::string name = nameOfDescriptor(fd);
    if (!hooks.failWritesTo.empty() && name == hooks.failWritesTo) {
      errno = ENOSPC;
      return -1;
    }
    struct stat st {};
    if (!hooks.killWritingTo.empty() && name == hooks.killWritingTo && fstat(fd, &st) == 0 &&
        st.st_size + static_cast<long long>(length) > hooks.killAfter) {
      real(fd, bytes, static_cast<size_t>(std::max(0LL, hooks.killAfter - st.st_size)));
      _exit(9);  // as a kill -9 would leave it
    }
  }
  return real(fd, bytes, length);
}

extern "C" int open(const char* path, int flags, ...) {
  static auto real = realFunction<int (*)(const char*, int, ...)>("open");
  va_list rest;
  va_start(rest, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(rest, int)) : 0;
  va_end(rest);
  if (!hooks.failOpensOf.empty() && hooks.failOpensOf == path && (flags & hooks.failOpenFlags) == hooks.failOpenFlags) {
    errno = EMFILE;
    return -1;
  }
  return real(path, flags, mode);
}

extern "C" ssize_t pread(int fd, void* into, size_t length, off_t offset) {
  static auto real = realFunction<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  struct stat st {};
  if (hooks.failReadsOf != 0 && fstat(fd, &st) == 0 && st.st_ino == hooks.failReadsOf) {
    errno = EIO;
    return -1;
  }
  return real(fd, into, length, offset);
}

extern "C" int rename(const char* from, const char* to) {
  static auto real = realFunction<int (*)(const char*, const char*)>("rename");
  bool watched = !hooks.renameTarget.empty() && hooks.renameTarget == to;
  if (watched && hooks.beforeRename) hooks.beforeRename();
  int result = real(from, to);
  if (watched && result == 0 && hooks.afterRename) hooks.afterRename();
  return result;
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  static auto real = realFunction<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  if (hooks.noExchange && (flags & RENAME_EXCHANGE)) {
    errno = EINVAL;
    return -1;
  }
  bool watched = !hooks.renameTarget.empty() && hooks.renameTarget == to;
  if (watched && hooks.beforeRename) hooks.beforeRename();
  int result = real(fromDir, from, toDir, to, flags);
  if (watched && result == 0 && hooks.afterRename) hooks.afterRename();
  return result;
}

namespace {
constexpr KeyCode LowerY = 0x1579;

struct HooksReset {
  ~HooksReset() { hooks = Hooks{}; }
};

// A program first on PATH, a shell script with this body.
struct FakeProgram {
  std::string oldPath;
  FakeProgram(const std::string& dir, const std::string& name, const std::string& body) {
    std::string bin = dir + "/fakebin";
    std::filesystem::create_directories(bin);
    writeFile(bin + "/" + name, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(bin + "/" + name, std::filesystem::perms::owner_all);
    oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  }
  ~FakeProgram() { setenv("PATH", oldPath.c_str(), 1); }
};

std::string comments(std::size_t bytes) {
  std::string out;
  for (int i = 0; out.size() < bytes; ++i) out += " comment line " + std::to_string(i) + " of the board's listing\r\n";
  return out;
}

bool wasSynced(const std::string& path, long long size) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  for (const Synced& s : hooks.synced)
    if (s.device == st.st_dev && s.inode == st.st_ino && s.size == size) return true;
  return false;
}

// Bytes appended to a file by name, as the board's upload processor does.
void appendTo(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}
}  // namespace

TEST(BackupByCopy, BytesModeAndSyncWhereNoLinkCanBeMade) {
  // Past the copy's 64 KiB chunks, with bytes of every value.
  std::string old = " header\r\n";
  for (int i = 0; old.size() < 200000; ++i) old += " line " + std::to_string(i) + " \xb0\xdb\x01\x7f\r\n";
  old += "GONE.ZIP  1 2 3\r\n";
  const std::string expected = carriedOver(old.substr(0, old.size() - 17));
  struct Case {
    const char* what;
    bool linksFail, listingIsLink;
    mode_t mode;
  } cases[] = {
      {"link() fails", true, false, 0640},
      {"the listing is a symbolic link", false, true, 0604},
      {"both", true, true, 0660},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HooksReset reset;
    Board board;
    const std::string target = c.listingIsLink ? board.dir.path + "/real.avo" : board.listing();
    writeFile(target, old);
    ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
    if (c.listingIsLink) std::filesystem::create_symlink(target, board.listing());
    hooks.linksFail = c.linksFail;
    hooks.recordSyncs = true;
    scriptKeys({LowerY});
    EXPECT_EQ(runPass(), -1);
    hooks.linksFail = false;
    EXPECT_EQ(messageRow(22), "No More Files Found In File Area #7");

    struct stat backup {}, listing {};
    ASSERT_EQ(lstat(board.backup().c_str(), &backup), 0);
    ASSERT_EQ(stat(target.c_str(), &listing), 0);
    EXPECT_TRUE(S_ISREG(backup.st_mode)) << "a file of its own, not a link";
    EXPECT_EQ(backup.st_nlink, 1u);
    EXPECT_NE(backup.st_ino, listing.st_ino);
    EXPECT_TRUE(readFile(board.backup()) == old) << "the backup holds every byte the pass read";
    EXPECT_EQ(backup.st_mode & 07777, c.mode) << "the listing's mode";
    EXPECT_TRUE(wasSynced(board.backup(), static_cast<long long>(old.size()))) << "made durable, whole";
    EXPECT_TRUE(readFile(target) == expected);
    EXPECT_EQ(listing.st_mode & 07777, c.mode);
  }
}

TEST(BackupByCopy, ACopyThatCannotBeMadeLeavesTheListing) {
  // No hard links, and no room for the copy: nothing is written.
  HooksReset reset;
  Board board;
  const std::string old = comments(100000) + "GONE.ZIP  1 2 3\r\n";
  writeFile(board.listing(), old);
  hooks.linksFail = true;
  int result = inChild([&] {
    // The new listing is written; the backup's copy finds no room.
    hooks.failWritesTo = board.backup() + "." + std::to_string(getpid()) + ".tmp";
    scriptKeys({LowerY});
    if (runPass() != -1) return 1;
    return messageRow(22) == "Backup Cannot Be Made, Listing Left Unchanged:" ? 0 : 2;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(readFile(board.listing()), old);
  EXPECT_FALSE(fileExists(board.backup())) << "no half a backup";
}

TEST(BackupByCopy, AKillDuringTheCopyLeavesTheOldBackupWhole) {
  HooksReset reset;
  Board board;
  const std::string old = comments(300000) + "GONE.ZIP  1 2 3\r\n";
  writeFile(board.listing(), old);
  writeFile(board.backup(), "older backup\r\n");
  hooks.linksFail = true;
  for (long long at : {0LL, 65536LL, 150000LL, static_cast<long long>(old.size()) - 1}) {
    SCOPED_TRACE(at);
    int status = inChild([&] {
      hooks.killWritingTo = board.backup() + "." + std::to_string(getpid()) + ".tmp";
      hooks.killAfter = at;
      scriptKeys({LowerY});
      runPass();
      return 0;
    });
    EXPECT_EQ(status, 9) << "killed in the copy";
    EXPECT_EQ(readFile(board.listing()), old);
    EXPECT_EQ(readFile(board.backup()), "older backup\r\n") << "the old backup, whole";
  }
  // The next run clears what the killed ones left and makes its backup whole.
  scriptKeys({LowerY});
  EXPECT_EQ(runPass(), -1);
  hooks.linksFail = false;
  EXPECT_TRUE(readFile(board.backup()) == old);
  for (auto& e : std::filesystem::directory_iterator(board.files))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(BackupPair, NeverLeftAsLinksOfTheListingAndUnderstoodWhenAnOlderRunDid) {
  HooksReset reset;
  Board board;
  const std::string old = "GONE.ZIP  1 2 3\r\n KEEP\r\n";
  writeFile(board.listing(), old);
  // What an interrupted run of an older version left: one file, two names.
  ASSERT_EQ(link(board.listing().c_str(), board.backup().c_str()), 0);
  bool pairSeen = false;
  hooks.renameTarget = board.listing();
  hooks.beforeRename = [&] {
    struct stat a {}, b {};
    if (stat(board.listing().c_str(), &a) == 0 && stat(board.backup().c_str(), &b) == 0 && a.st_ino == b.st_ino)
      pairSeen = true;
  };
  scriptKeys({LowerY});
  EXPECT_EQ(runPass(), -1);
  EXPECT_EQ(messageRow(22), "No More Files Found In File Area #7");
  EXPECT_FALSE(pairSeen) << "the backup's name never links the listing";
  struct stat listing {}, backup {};
  ASSERT_EQ(stat(board.listing().c_str(), &listing), 0);
  ASSERT_EQ(stat(board.backup().c_str(), &backup), 0);
  EXPECT_NE(listing.st_ino, backup.st_ino);
  EXPECT_EQ(listing.st_nlink, 1u);
  EXPECT_EQ(readFile(board.backup()), old);
  EXPECT_EQ(readFile(board.listing()), " KEEP\r\n");
}

namespace {
const std::string Old = "GAME.ZIP  1 2 3 old\r\nGONE.ZIP  1 2 3\r\n";
const std::string Written = "GAME.ZIP  1 2 3 old\r\n";  // what the pass writes of Old
const std::string Upload = "NEW.ZIP     1,234  12-22-26  Uploaded while the pass ran\r\n\x02Uploaded By: ME\r\n";

// A pass over Old where the unzip run for GAME.ZIP is the board's moment to
// append `during` to the listing; the listing as it is in the moment it is
// replaced is kept in `atRename`.
void passWithAppends(Board& board, const std::string& during, std::string& atRename) {
  board.file("GAME.ZIP");
  writeFile(board.listing(), Old);
  writeFile(board.dir.path + "/during", during);
  FakeProgram unzip(board.dir.path, "unzip", "cat " + shq(board.dir.path + "/during") + " >> " + shq(board.listing()));
  hooks.renameTarget = board.listing();
  hooks.afterRename = [&] { atRename = readFile(board.listing()); };
  scriptKeys({LowerY});
  EXPECT_EQ(runPass(), -1);
  EXPECT_EQ(messageRow(22), "No More Files Found In File Area #7");
  EXPECT_FALSE(screenRun.runFailed);
}
}  // namespace

TEST(BoardAppends, LinesAppendedDuringThePassAreInTheListingThatTakesItsPlace) {
  HooksReset reset;
  Board board;
  std::string atRename;
  passWithAppends(board, Upload, atRename);
  EXPECT_EQ(atRename, Written + Upload) << "carried over before the rename, not after it";
  EXPECT_EQ(readFile(board.listing()), Written + Upload);
  EXPECT_EQ(readFile(board.backup()), Old + Upload);
}

TEST(BoardAppends, ALineAppendedJustBeforeTheRenameIsAddedAfterIt) {
  HooksReset reset;
  Board board;
  const std::string late = "LATE.ZIP    2,000  12-22-26  Uploaded in the last moment\r\n";
  hooks.beforeRename = [&] { appendTo(board.listing(), late); };
  std::string atRename;
  passWithAppends(board, "", atRename);
  EXPECT_EQ(atRename, Written) << "the rename took the new listing as the pass wrote it";
  EXPECT_EQ(readFile(board.listing()), Written + late);
}

TEST(BoardAppends, ALineTheBoardIsStillWritingEndsUpWhole) {
  // The board has written half a line when the pass carries its lines over:
  // the half is left for after the rename, when the line is complete.
  {
    HooksReset reset;
    Board board;
    const std::string first = "HALF.ZIP    3,000  12-22-26  Written in", second = " two pieces\r\n";
    hooks.beforeRename = [&] { appendTo(board.listing(), second); };
    std::string atRename;
    passWithAppends(board, Upload + first, atRename);
    EXPECT_EQ(atRename, Written + Upload) << "whole lines only before the rename";
    EXPECT_EQ(readFile(board.listing()), Written + Upload + first + second);
  }
  // Still half a line two seconds after the rename: it is never glued onto
  // what the board appends next; it stays in the backup, and is named.
  {
    HooksReset reset;
    Board board;
    const std::string first = "HALF.ZIP    3,000  12-22-26  Still being";
    board.file("GAME.ZIP");
    writeFile(board.listing(), Old);
    writeFile(board.dir.path + "/during", first);
    FakeProgram unzip(board.dir.path, "unzip", "cat " + shq(board.dir.path + "/during") + " >> " + shq(board.listing()));
    scriptKeys({LowerY});
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(runPass(), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900)) << "waited for the rest";
    EXPECT_EQ(readFile(board.listing()), Written);
    EXPECT_EQ(readFile(board.backup()), Old + first);
    EXPECT_EQ(messageRow(23), "unfinished line HALF.ZIP left in C:\\FILES\\qwfiles.bak");
    EXPECT_TRUE(screenRun.runFailed);
    const std::string next = "NEXT.ZIP    1  12-22-26  The next upload\r\n";
    appendTo(board.listing(), next);
    EXPECT_EQ(readFile(board.listing()), Written + next);
  }
}

TEST(BoardAppends, ALineWrittenInTwoWritesAtTheLateCarryOverArrivesWhole) {
  // The board holds the listing open and writes one line in two writes; the
  // rename falls between them.
  HooksReset reset;
  Board board;
  board.file("GAME.ZIP");
  writeFile(board.listing(), Old);
  int held = open(board.listing().c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(held, 0);
  const std::string first = "TWO.ZIP     1,000  12-22-26  Written in", second = " two writes\r\n";
  std::thread rest;
  hooks.renameTarget = board.listing();
  hooks.beforeRename = [&] { ASSERT_EQ(write(held, first.data(), first.size()), static_cast<ssize_t>(first.size())); };
  hooks.afterRename = [&] {
    rest = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      (void)!write(held, second.data(), second.size());
    });
  };
  scriptKeys({LowerY});
  EXPECT_EQ(runPass(), -1);
  rest.join();
  close(held);
  EXPECT_EQ(readFile(board.listing()), Written + first + second);
  EXPECT_EQ(messageRow(22), "No More Files Found In File Area #7");
  EXPECT_FALSE(screenRun.runFailed);
}

namespace {
// Every generation's bytes in a history folder.
std::vector<std::string> generationsIn(const std::string& folder) {
  std::vector<std::string> kept;
  for (const HistoryItem& item : historyOf(folder)) kept.push_back(readFile(item.host));
  return kept;
}
}  // namespace

TEST(ListingChangedMeanwhile, AnEditBetweenTheCheckAndTheRenameIsNeverUndone) {
  // The sysop's editor writes in place through a descriptor of its own,
  // once, in the moment before the listing is replaced: inside the entry
  // the pass kept as it was, the edit is carried into the new listing; in
  // the entry the pass left out, the listing goes back as the board left it.
  struct Case {
    const char* what;
    std::size_t at;
    const char* bytes;
    bool carried;
  } cases[] = {
      {"in the entry kept as it was", 16, "OLD", true},
      {"in the entry left out", 23, "ONE", false},
  };
  for (const Case& c : cases)
    for (bool linksFail : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (linksFail ? ", the backup a copy" : ", the backup a link"));
      HooksReset reset;
      Board board;
      board.file("GAME.ZIP");
      writeFile(board.listing(), Old);
      writeFile(board.backup(), "older backup\r\n");
      hooks.linksFail = linksFail;
      hooks.renameTarget = board.listing();
      bool edited_once = false;
      hooks.beforeRename = [&] {
        if (std::exchange(edited_once, true)) return;
        int fd = open(board.listing().c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, c.bytes, 3, static_cast<off_t>(c.at)), 3);
        close(fd);
      };
      std::string edited = Old;
      edited.replace(c.at, 3, c.bytes);
      scriptKeys({LowerY});
      EXPECT_EQ(runPass(), -1);
      hooks.linksFail = false;
      if (c.carried) {
        EXPECT_EQ(readFile(board.listing()), edited.substr(0, Written.size())) << "the pass's listing with the edit";
        EXPECT_EQ(readFile(board.backup()), edited) << "the replaced listing, edit and all";
        EXPECT_FALSE(std::filesystem::exists(board.listing() + ".kept"));
        EXPECT_EQ(messageRow(22), "No More Files Found In File Area #7");
        EXPECT_EQ(messageRow(23), "the board's edit of GAME.ZIP carried into the new listing");
        EXPECT_FALSE(screenRun.runFailed);
      } else {
        EXPECT_EQ(readFile(board.listing()), edited) << "the board's edit stands";
        EXPECT_EQ(readFile(board.listing() + ".kept"), Written) << "the new listing, kept aside";
        EXPECT_EQ(messageRow(22), "Listing Changed During The Pass, New Listing Kept As:");
        EXPECT_EQ(messageRow(23), "C:\\FILES\\dozidod.avo.kept");
        EXPECT_EQ(readFile(board.backup()), "older backup\r\n");
      }
      struct stat st {};
      ASSERT_EQ(stat(board.listing().c_str(), &st), 0);
      EXPECT_EQ(st.st_nlink, 1u);
      for (auto& e : std::filesystem::directory_iterator(board.files))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
}

namespace {
// A listing with every kind of line a late edit can fall in: a comment
// line and two entries the pass keeps as they are, one it rewrites and one
// it leaves out.
const std::string Mixed = " Games of the month\r\nGAME.ZIP  1 2 3 old\r\nNEWS.ZIP  1 2 3 old news\r\n"
                          "TOOL.ZIP  1 2 3 a tool\r\n\x02Uploaded By: ME\r\nGONE.ZIP  1 2 3\r\n";
const std::string MixedWritten = " Games of the month\r\nGAME.ZIP  1 2 3 old\r\nNEWS.ZIP  4 5 6 fresh news\r\n"
                                 "TOOL.ZIP  1 2 3 a tool\r\n\x02Uploaded By: ME\r\n";

struct RewritingOperator final : PassOperator {
  EntryDecision existingFile(const EntryInHand& entry) override {
    if (std::string(entry.name) != "NEWS.ZIP") return {EntryAction::Keep};
    EntryDecision rewritten{EntryAction::Save};
    rewritten.verbatim = "NEWS.ZIP  4 5 6 fresh news\r\n";
    return rewritten;
  }
  EntryDecision missingFile(const EntryInHand&) override { return {EntryAction::LeaveOut}; }
  EntryDecision newFile(const EntryInHand&) override { return {EntryAction::LeaveOut}; }
};

// A pass over the chosen area that rewrites NEWS.ZIP and keeps the rest,
// its replaced listings kept in `history` when one is named.
PassResult rewritingPass(const std::string& history = "") {
  RewritingOperator rewriting;
  PassRequest request;
  request.area = chosenArea();
  request.passOperator = &rewriting;
  request.historyDirectory = history;
  return runAreaPass(request);
}

// The board's edits through a descriptor it opened before the pass's
// rename: the first in the moment before it, the second before the carried
// listing's rename (none when empty). An edit is bytes put at an offset, or
// with `grows`, the rest of the listing from there written anew.
struct LateEdits {
  std::string firstBytes, secondBytes;
  std::size_t firstAt = 0, secondAt = 0;
  bool grows = false;
};

std::string applied(std::string bytes, const LateEdits& e, bool both) {
  if (e.grows) return bytes.substr(0, e.firstAt) + e.firstBytes;
  bytes.replace(e.firstAt, e.firstBytes.size(), e.firstBytes);
  if (both && !e.secondBytes.empty()) bytes.replace(e.secondAt, e.secondBytes.size(), e.secondBytes);
  return bytes;
}

// The first edit as the new listing holds it: past the rewritten entry, its
// offset moves by what the rewrite added.
std::string appliedToWritten(const LateEdits& e) {
  LateEdits moved = e;
  if (e.firstAt > Mixed.find("TOOL.ZIP")) moved.firstAt += MixedWritten.find("TOOL.ZIP") - Mixed.find("TOOL.ZIP");
  return applied(MixedWritten, moved, false);
}

void armLateEdits(const Board& board, const LateEdits& e, int& held, int& renames) {
  hooks.renameTarget = board.listing();
  hooks.beforeRename = [&board, e, &held, &renames] {
    ++renames;
    if (renames == 1) {
      held = open(board.listing().c_str(), O_WRONLY);
      ASSERT_GE(held, 0);
      ASSERT_EQ(pwrite(held, e.firstBytes.data(), e.firstBytes.size(), static_cast<off_t>(e.firstAt)),
                static_cast<ssize_t>(e.firstBytes.size()));
    } else if (renames == 2 && !e.secondBytes.empty()) {
      ASSERT_EQ(pwrite(held, e.secondBytes.data(), e.secondBytes.size(), static_cast<off_t>(e.secondAt)),
                static_cast<ssize_t>(e.secondBytes.size()));
    }
  };
}
}  // namespace

TEST(ListingChangedMeanwhile, AnEditInsideOneKeptEntryIsCarriedAnyOtherKeptApart) {
  const std::size_t game = Mixed.find("old\r\n"), news = Mixed.find("old news"), tool = Mixed.find("a tool");
  struct Case {
    const char* what;
    LateEdits edits;
    bool carried;
    const char* note;
  } cases[] = {
      {"inside a kept entry", {"OLD", "", game, 0}, true, "the board's edit of GAME.ZIP carried into the new listing"},
      {"inside the kept comment line", {"Best", "", 1, 0}, true, "the board's edit of a line carried into the new listing"},
      {"the kept entry's name", {"FAME", "", Mixed.find("GAME"), 0}, true,
       "the board's edit of FAME.ZIP carried into the new listing"},
      {"across a kept entry's lines", {"A TOOL\r\n\x02UPLOADED", "", tool, 0}, true,
       "the board's edit of TOOL.ZIP carried into the new listing"},
      {"in a kept entry's 0x02 line", {"US", "", Mixed.find("ME\r\n"), 0}, true,
       "the board's edit of TOOL.ZIP carried into the new listing"},
      {"inside the rewritten entry", {"NEW", "", news, 0}, false, nullptr},
      {"spanning a kept entry and the rewritten one", {"OLD\r\nNEWZ", "", game, 0}, false, nullptr},
      {"spanning two kept lines", {"MONTH\r\nFAME", "", Mixed.find("month"), 0}, false, nullptr},
      {"growing a kept entry",
       {"older\r\nNEWS.ZIP  1 2 3 old news\r\nTOOL.ZIP  1 2 3 a tool\r\n\x02Uploaded By: ME\r\nGONE.ZIP  1 2 3\r\n", "",
                                game, 0, true},
       false, nullptr},
      {"again during the carried listing's round", {"OLD", "A", game, tool}, false, nullptr},
  };
  for (const Case& c : cases)
    for (int variant = 0; variant < 3; ++variant) {
      bool linksFail = variant == 1, noExchange = variant == 2;
      SCOPED_TRACE(std::string(c.what) + (linksFail    ? ", the backup a copy"
                                          : noExchange ? ", no exchange of names"
                                                       : ", the backup a link"));
      HooksReset reset;
      Board board;
      for (const char* name : {"GAME.ZIP", "NEWS.ZIP", "TOOL.ZIP"}) board.file(name);
      writeFile(board.listing(), Mixed);
      writeFile(board.backup(), "older backup\r\n");
      int held = -1, renames = 0;
      armLateEdits(board, c.edits, held, renames);
      hooks.linksFail = linksFail;
      hooks.noExchange = noExchange;
      const std::string history = board.dir.path + "/history";
      PassResult result = rewritingPass(history);
      hooks = Hooks{};
      if (held >= 0) close(held);
      const std::string edited = applied(Mixed, c.edits, true);
      const std::string folder = historyFolderFor(history, board.listing());
      if (c.carried) {
        EXPECT_EQ(result.end, PassEnd::Replaced);
        EXPECT_EQ(readFile(board.listing()), appliedToWritten(c.edits))
            << "what the pass wrote, with the edited entry as the board left it";
        EXPECT_EQ(readFile(board.backup()), edited) << "the replaced listing, edit and all";
        EXPECT_EQ(result.lateNote, c.note);
        EXPECT_TRUE(result.lateEditCarried);
        EXPECT_FALSE(result.replaceFailed);
        EXPECT_EQ(renames, 2) << "one more round";
        std::vector<std::string> kept = generationsIn(folder);
        EXPECT_TRUE(kept.size() == 1 && kept[0] == edited) << "the generation is the replaced listing with the edit";
        int fd = open(board.backup().c_str(), O_RDONLY);
        uint64_t hash = 0;
        ASSERT_TRUE(hashRecordedBytes(fd, static_cast<long long>(edited.size()), hash));
        close(fd);
        EXPECT_EQ(checkBackupHash(folder, hash, static_cast<long long>(edited.size())), BackupCheck::Matches);
        EXPECT_FALSE(std::filesystem::exists(board.listing() + ".kept"));
      } else {
        EXPECT_EQ(result.end, PassEnd::KeptAside);
        EXPECT_EQ(readFile(board.listing()), edited) << "the board's listing, every edit in it";
        // What grew past the listing's end looks like a line the board
        // added, and goes with the new listing.
        std::string aside = c.edits.grows ? MixedWritten + edited.substr(Mixed.size())
                            : c.edits.secondBytes.empty() ? MixedWritten
                                                          : appliedToWritten(c.edits);
        EXPECT_EQ(readFile(board.listing() + ".kept"), aside) << "the new listing kept aside";
        EXPECT_EQ(result.keptAsName, "C:\\FILES\\dozidod.avo.kept");
        EXPECT_EQ(readFile(board.backup()), "older backup\r\n");
        EXPECT_TRUE(generationsIn(folder).empty()) << "no generation of a listing that stays";
        EXPECT_TRUE(result.replaceFailed);
      }
      struct stat st {};
      ASSERT_EQ(stat(board.listing().c_str(), &st), 0);
      EXPECT_EQ(st.st_nlink, 1u);
      for (auto& e : std::filesystem::directory_iterator(board.files))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
      resetScreenRun();
    }
}

TEST(ListingChangedMeanwhile, ANewListingEditedDuringTheRoundIsKeptAsideToo) {
  // The board edits the replaced listing through its own descriptor, then
  // the new listing in place by name, before the carried one replaces it.
  for (bool noExchange : {false, true}) {
    SCOPED_TRACE(noExchange ? "no exchange of names: the new listing is copied aside" : "exchanged");
    HooksReset reset;
    Board board;
    hooks.noExchange = noExchange;
    for (const char* name : {"GAME.ZIP", "NEWS.ZIP", "TOOL.ZIP"}) board.file(name);
    writeFile(board.listing(), Mixed);
    int renames = 0;
    const std::size_t game = Mixed.find("old\r\n"), tool = MixedWritten.find("a tool");
    hooks.renameTarget = board.listing();
    hooks.beforeRename = [&] {
      int fd = open(board.listing().c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      ++renames;
      if (renames == 1) {
        ASSERT_EQ(pwrite(fd, "OLD", 3, static_cast<off_t>(game)), 3);
      } else if (renames == 2) {
        ASSERT_EQ(pwrite(fd, "A", 1, static_cast<off_t>(tool)), 1);
      }
      close(fd);
    };
    PassResult result = rewritingPass();
    hooks = Hooks{};
    std::string edited = Mixed, carried = MixedWritten, placed = MixedWritten;
    edited.replace(game, 3, "OLD");
    carried.replace(MixedWritten.find("old\r\n"), 3, "OLD");
    placed.replace(tool, 1, "A");
    EXPECT_EQ(result.end, PassEnd::KeptAside);
    EXPECT_EQ(readFile(board.listing()), edited) << "the board's listing back in place";
    EXPECT_EQ(readFile(board.listing() + ".kept"), placed) << "the new listing, with the board's edit of it";
    EXPECT_EQ(readFile(board.listing() + ".kept2"), carried) << "the carried listing";
    for (auto& e : std::filesystem::directory_iterator(board.files))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    resetScreenRun();
  }
}

TEST(ListingChangedMeanwhile, ABatchRunCarriesTheEditSaysSoAndSucceeds) {
  HooksReset reset;
  Board board;
  board.file("GAME.ZIP");
  writeFile(board.listing(), Old);
  writeFile(board.dir.path + "/AREAS.DAT", areaRecord("Games", "C:\\FILES\\"));
  ASSERT_TRUE(openAreaFile((board.dir.path + "/AREAS.DAT").c_str()));
  int held = -1, renames = 0;
  armLateEdits(board, LateEdits{"OLD", "", 16, 0}, held, renames);
  resetBatchState();
  batchState.settings.removeMissing = true;
  batchState.settings.jobs = 1;
  testing::internal::CaptureStdout();
  int status = runBatchAreas({1});
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  hooks = Hooks{};
  if (held >= 0) close(held);
  closeAreaFile();
  resetBatchState();
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("\n  the board's edit of GAME.ZIP carried into the new listing\n"), std::string::npos) << out;
  EXPECT_EQ(readFile(board.listing()), "GAME.ZIP  1 2 3 OLD\r\n");
  EXPECT_EQ(readFile(board.backup()), "GAME.ZIP  1 2 3 OLD\r\nGONE.ZIP  1 2 3\r\n");
}

TEST(ListingChangedMeanwhile, AFailedOpenOrReadIsSaidAsSuchNeverTakenForAnEdit) {
  // Descriptors run out, or the disk fails, in the commit's last steps:
  // nothing tells of an edit, so nothing is kept aside as if the board had
  // made one, and what the listing and its backup hold is said.
  const std::string late = "LATE.ZIP    2,000  12-22-26  Uploaded in the last moment\r\n";
  struct Case {
    const char* what;
    std::function<void(const Board&)> arm;
    PassEnd end;
    std::string listing, backup, said;
  } cases[] = {
      {"the listing cannot be opened again for the commit",
       [](const Board& b) {
         hooks.failOpensOf = b.listing();
         hooks.failOpenFlags = O_NONBLOCK;
       },
       PassEnd::LeftUnchanged, Old, "", "not processed: listing C:\\FILES\\dozidod.avo cannot be opened again to replace it: Too many open files"},
      {"the late lines cannot be appended",
       [&late](const Board& b) {
         hooks.renameTarget = b.listing();
         hooks.beforeRename = [&b, &late] {
           appendTo(b.listing(), late);
           hooks.failOpensOf = b.listing();
           hooks.failOpenFlags = O_APPEND;
         };
       },
       PassEnd::Replaced, Written, Old + late,
       "lines the board added as the listing was replaced are left in C:\\FILES\\qwfiles.bak: Too many open files"},
      {"the replaced listing cannot be read after the rename",
       [](const Board& b) {
         hooks.renameTarget = b.listing();
         hooks.beforeRename = [&b] {
           struct stat st {};
           if (stat(b.listing().c_str(), &st) == 0) hooks.failReadsOf = st.st_ino;
         };
       },
       PassEnd::Replaced, Written, Old,
       "the replaced listing could not be read again after the rename (Input/output error); it is kept whole as "
       "C:\\FILES\\qwfiles.bak"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HooksReset reset;
    Board board;
    board.file("GAME.ZIP");
    writeFile(board.listing(), Old);
    c.arm(board);
    PassResult result = rewritingPass();
    hooks = Hooks{};
    EXPECT_EQ(result.end, c.end);
    EXPECT_EQ(readFile(board.listing()), c.listing);
    if (!c.backup.empty()) {
      EXPECT_EQ(readFile(board.backup()), c.backup);
    }
    EXPECT_EQ(c.end == PassEnd::Replaced ? result.lateNote : result.refusal, c.said);
    EXPECT_FALSE(result.lateEditCarried);
    EXPECT_TRUE(result.replaceFailed);
    for (auto& e : std::filesystem::directory_iterator(board.files)) {
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
      EXPECT_EQ(e.path().filename().string().find(".kept"), std::string::npos) << e.path();
    }
    resetScreenRun();
  }
}

TEST(BoardAppends, EachLineIsAppendedInOneWrite) {
  // A packet socket keeps every write apart: each must be one whole line, so
  // that a line the board appends meanwhile falls between two lines. The
  // lines cross the 64 KiB pieces the file is read in.
  ScratchDir dir;
  std::string bytes = "BEFORE THE START\r\n";
  const long long start = static_cast<long long>(bytes.size());
  std::vector<std::string> lines;
  for (int i = 0; i < 1500; ++i) {
    std::string line = "UP" + std::to_string(1000000 + i) + ".ZIP" + std::string(static_cast<std::size_t>(i % 97), ' ') +
                       " 1,234  12-22-26  Upload\r\n";
    lines.push_back(line);
    bytes += line;
  }
  lines.push_back("UP9999999.ZIP  half a line");
  bytes += lines.back();
  writeFile(dir.path + "/listing", bytes);
  int from = open((dir.path + "/listing").c_str(), O_RDONLY);
  ASSERT_GE(from, 0);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
  std::vector<std::string> writes;
  std::thread reader([&] {
    std::vector<char> buffer(1 << 20);
    for (;;) {
      ssize_t got = recv(pair[1], buffer.data(), buffer.size(), 0);
      if (got <= 0) break;
      writes.emplace_back(buffer.data(), static_cast<std::size_t>(got));
    }
  });
  EXPECT_TRUE(appendWholeLines(from, start, static_cast<long long>(bytes.size()), pair[0]));
  close(pair[0]);
  reader.join();
  close(pair[1]);
  close(from);
  EXPECT_EQ(writes.size(), lines.size());
  EXPECT_TRUE(writes == lines) << "one write per line, the half line last";
  from = open((dir.path + "/listing").c_str(), O_RDONLY);
  EXPECT_EQ(lastLineEnd(from, start, static_cast<long long>(bytes.size())),
            static_cast<long long>(bytes.size() - lines.back().size()))
      << "the half line is where a carry-over before the rename stops";
  close(from);
}

TEST(ListingChangedMeanwhile, KeptAsideWhenTheBytesThePassReadAreNotThere) {
  // The unzip run for GAME.ZIP is the board's moment to change its listing.
  // A download count in the middle of 20 KB, bumped in place: same size,
  // same first 4 KiB, same modification time.
  const std::string tail = comments(10000) + " GAME2.ZIP was downloaded 012 times\r\n" + comments(10000);
  const std::string counted = Old + tail;
  const std::size_t digitAt = counted.find("012 times") + 2;
  std::string bumped = counted;
  bumped[digitAt] = '3';
  struct Case {
    const char* what;
    std::string old;
    std::string change;  // shell commands on $L, the listing
    std::string after;   // the listing as the board left it
    std::string written;
  } cases[] = {
      {"rewritten longer, a new first line", Old,
       "printf ' New header\\r\\nGAME.ZIP  1 2 3 old\\r\\nGONE.ZIP  1 2 3\\r\\nMORE.ZIP  4 5 6\\r\\n' > \"$L\"",
       " New header\r\nGAME.ZIP  1 2 3 old\r\nGONE.ZIP  1 2 3\r\nMORE.ZIP  4 5 6\r\n", Written},
      {"cut short, its first line kept", Old, "truncate -s " + std::to_string(Written.size()) + " \"$L\"", Written,
       Written},
      {"changed in place past the first 4 KiB", counted,
       "touch -r \"$L\" \"$L.time\" && printf '3' | dd of=\"$L\" bs=1 seek=" + std::to_string(digitAt) +
           " conv=notrunc 2>/dev/null && touch -r \"$L.time\" \"$L\" && rm \"$L.time\"",
       bumped, Written + tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.file("GAME.ZIP");
    writeFile(board.listing(), c.old);
    FakeProgram unzip(board.dir.path, "unzip", "L=" + shq(board.listing()) + "\n" + c.change);
    scriptKeys({LowerY});
    EXPECT_EQ(runPass(), -1);
    EXPECT_EQ(readFile(board.listing()), c.after) << "the board's listing stays as the board left it";
    EXPECT_EQ(readFile(board.files + "dozidod.avo.kept"), c.written) << "the new listing kept aside";
    EXPECT_EQ(messageRow(22), "Listing Changed During The Pass, New Listing Kept As:");
    EXPECT_EQ(messageRow(23), "C:\\FILES\\dozidod.avo.kept");
    EXPECT_TRUE(screenRun.runFailed);
  }
}

TEST(RestoreKilled, AtEveryStepTheOldListingOrTheRestoredOneWithTheOldKept) {
  const std::string generation = " kept\r\nGAME.ZIP  1 2 3 old\r\n";
  const std::string current = comments(200000) + "GAME.ZIP  1 2 3 now\r\n";
  struct Step {
    const char* what;
    std::function<void(const Board&, const std::string& folder)> arm;
  };
  const Step steps[] = {
      {"copying the replaced listing into the history",
       [](const Board&, const std::string& folder) {
         hooks.killWritingTo = folder + "/.partial-" + std::to_string(getpid());
         hooks.killAfter = 70000;
       }},
      {"syncing the restored listing",
       [](const Board& b, const std::string&) { hooks.killAtSync = b.listing() + "." + std::to_string(getpid()) + ".tmp"; }},
      {"just before the rename",
       [](const Board& b, const std::string&) {
         hooks.renameTarget = b.listing();
         hooks.beforeRename = [] { _exit(9); };
       }},
      {"just after the rename",
       [](const Board& b, const std::string&) {
         hooks.renameTarget = b.listing();
         hooks.afterRename = [] { _exit(9); };
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    HooksReset reset;
    Board board;
    writeFile(board.listing(), current);
    writeFile(board.dir.path + "/generation", generation);
    PassRequest request;
    request.area = chosenArea();
    request.historyDirectory = board.dir.path + "/history";
    const std::string folder = historyFolderFor(request.historyDirectory, board.listing());
    int status = inChild([&] {
      step.arm(board, folder);
      restoreListing(board.dir.path + "/generation", request, true);
      return 0;
    });
    EXPECT_EQ(status, 9);
    std::string now = readFile(board.listing());
    std::vector<std::string> kept = generationsIn(folder);
    if (now == generation) {
      EXPECT_NE(std::find(kept.begin(), kept.end(), current), kept.end()) << "restored, and the old one kept";
    } else {
      EXPECT_TRUE(now == current) << "else the old listing, whole";
    }
    // The next restore clears what the killed one left, and works.
    PassResult result = restoreListing(board.dir.path + "/generation", request, true);
    EXPECT_EQ(result.end, PassEnd::Replaced) << result.refusal;
    EXPECT_EQ(readFile(board.listing()), generation);
    for (auto& e : std::filesystem::directory_iterator(folder))
      EXPECT_NE(e.path().filename().string().rfind(".partial-", 0), 0u) << e.path();
    for (auto& e : std::filesystem::directory_iterator(board.files))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
}

TEST(HistoryCopy, AFailureIsShownOnTheScreenWithTheSystemsOwnReason) {
  struct Case {
    const char* what;
    std::function<void(const Board&)> spoil;
    const char* reason;
  };
  const Case cases[] = {
      {"the history is a file", [](const Board& b) { writeFile(b.dir.path + "/history", "x"); }, "Not a directory"},
      {"the disk is full",
       [](const Board& b) {
         std::string folder = historyFolderFor(b.dir.path + "/history", b.listing());
         hooks.failWritesTo = folder + "/.partial-" + std::to_string(getpid());
         hooks.linksFail = true;  // the generation must be copied
       },
       "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HooksReset reset;
    Board board;
    writeFile(board.listing(), "GONE.ZIP  1 2 3\r\n KEEP\r\n");
    screenRun.settings.historyDirectory = board.dir.path + "/history";
    c.spoil(board);
    scriptKeys({LowerY});
    EXPECT_EQ(runPass(), -1);
    hooks = Hooks{};
    EXPECT_EQ(readFile(board.listing()), " KEEP\r\n") << "the listing is replaced all the same";
    EXPECT_EQ(messageRow(22), "No More Files Found In File Area #7");
    EXPECT_EQ(messageRow(23), std::string("History Copy Failed: ") + c.reason);
  }
}
