#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "description/archive_reader.h"
#include "description/zip_directory.h"
#include "platform/file_io.h"
#include "platform/spawn.h"
#include "tests/filelist_board.h"

// What the programs this tool starts get from it: no descriptor above 2, no
// terminal, and never a wait for a password; and the reads done in the
// program end however the archive is made.

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using namespace std::string_literals;

namespace {
bool haveTool(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// The descriptor numbers `ls -l /proc/PID/fd` listed, but those that lead to
// `except` (the fake's own script, which the shell holds open for itself).
std::set<int> descriptorsIn(const std::string& listing, const std::string& except = "") {
  std::set<int> fds;
  std::size_t at = 0;
  for (std::size_t end; (end = listing.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = listing.substr(at, end - at);
    std::size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    if (!except.empty() && line.substr(arrow + 4) == except) continue;
    std::size_t number = line.rfind(' ', arrow - 1);
    fds.insert(std::atoi(line.c_str() + number + 1));
  }
  return fds;
}
const std::set<int> StandardOnly{0, 1, 2};

// The body of a fake unpacker's script: its descriptors and whether it can
// open the terminal, into `record`-<the archive's name>.
std::string recordingBody(const std::string& record) {
  // exec: a redirection of one command would have the shell keep a copy of
  // the descriptor it replaces, which would be listed too
  return "name=$(basename \"$5\")\n"
         "exec > " + shq(record) + "-$name\n"
         "ls -l /proc/$$/fd\n"
         "if (: </dev/tty) 2>/dev/null; then echo tty; else echo no-tty; fi\n"
         "exec > /dev/null\n"
         "printf 'Unpacked from %s\\r\\n' \"$name\" > FILE_ID.DIZ\n";
}

// A board as cron and the sysop see it: the configuration, area 1 in
// C:\FILES\, a program first on PATH in bin/.
struct ChildBoard {
  ScratchDir dir;
  std::string root = dir.path, files = dir.path + "/FILES", bin = dir.path + "/bin";
  ChildBoard() {
    fs::create_directories(files);
    fs::create_directories(bin);
    fs::create_directories(root + "/QW/DISPLAY");
    writeFile(root + "/QW/QWFAREA.DAT", areaRecord("Archives", "C:\\FILES\\"));
    writeFile(root + "/REZEVORI.CFG", "C:\\QW\\QWFAREA.DAT\r\nC:\\QW\\DISPLAY\\\r\nY\r\n");
  }
  void fake(const std::string& name, const std::string& body) const {
    writeFile(bin + "/" + name, "#!/bin/sh\n" + body);
    fs::permissions(bin + "/" + name, fs::perms::owner_all);
  }
  std::string path() const { return bin + ":" + std::getenv("PATH"); }
  std::string listing() const { return readFile(files + "/DOZIDOD.AVO"); }
  // As cron runs it: no terminal, standard input /dev/null.
  int batch(const std::string& options, std::string& out) const {
    std::string file = root + "/out.txt";
    std::string command = "cd " + shq(root) + " && env REZEVORI_DRIVES=C=" + shq(root) + " PATH=" + shq(path()) +
                          " " + shq(rezevoriBinary()) + " " + options + " >" + shq(file) + " 2>&1 </dev/null";
    int raw = std::system(command.c_str());
    out = readFile(file);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
};

// Zipped archives ZIP1.ZIP ... with a listing of them, dated alike.
void zippedArea(const ChildBoard& board, int count) {
  std::string listing = " ===== Archives =====\r\n";
  for (int i = 1; i <= count; ++i) {
    std::string name = "ZIP" + std::to_string(i) + ".ZIP";
    // the end record of a spanned set's second disk: a ZIP the program leaves to unzip
    writeFile(board.files + "/" + name, "PK\x05\x06\x01"s + std::string(17, '\0'));
    listing += name + "  1,000  01-01-90  Old text of " + name + "\r\n";
  }
  writeFile(board.files + "/DOZIDOD.AVO", listing);
}

// Runs `check` in a child process whose controlling terminal is a new
// pseudo-terminal; the child's exit status (0 when all went well).
int underATerminal(int (*check)(const std::string&), const std::string& dir) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || setsid() < 0) _exit(90);
    int slave = open(ptsname(master), O_RDWR);  // a session leader's first terminal becomes its own
    if (slave < 0) _exit(91);
    _exit(check(dir));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

// Both ways of starting a child, with a descriptor of ours left open
// without close-on-exec, as a library might leave one.
int startBothWays(const std::string& dir) {
  int leaked = open("/dev/null", O_RDONLY);
  if (leaked < 3) return 92;
  if (std::system(("(: </dev/tty) 2>/dev/null && echo tty > " + shq(dir + "/control")).c_str()) != 0) return 93;
  RunResult run = runLimited(
      {"sh", "-c", "exec > \"$0\"; ls -l /proc/$$/fd; if (: </dev/tty) 2>/dev/null; then echo tty; else echo no-tty; fi",
       dir + "/unpacker"});
  if (run.end != RunEnd::Finished || run.exitStatus != 0) return 94;
  std::string output;
  run = runCollecting(
      {"/bin/sh", "-c", "ls -l /proc/$$/fd; if (: </dev/tty) 2>/dev/null; then echo tty; else echo no-tty; fi"},
      CollectLimits{}, output);
  if (run.end != RunEnd::Finished || run.exitStatus != 0) return 95;
  writeFile(dir + "/helper", output);
  return 0;
}
}  // namespace

TEST(ChildProcesses, StartWithoutOurDescriptorsOrTerminal) {
  ScratchDir dir;
  ASSERT_EQ(underATerminal(startBothWays, dir.path), 0);
  EXPECT_EQ(readFile(dir.path + "/control"), "tty\n") << "the test's own child sees the terminal";
  for (const char* way : {"unpacker", "helper"}) {
    std::string seen = readFile(dir.path + "/" + way);
    EXPECT_EQ(descriptorsIn(seen), StandardOnly) << way << ":\n" << seen;
    EXPECT_NE(seen.find("no-tty\n"), std::string::npos) << way << ":\n" << seen;
  }
}

TEST(ChildProcesses, UnpackersOfABatchRunGetNothingOfTheProgram) {
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    ChildBoard board;
    const std::string record = board.root + "/seen";
    board.fake("unzip", recordingBody(record));
    zippedArea(board, 6);
    std::string out;
    EXPECT_EQ(board.batch(std::string("--batch 1 --quiet --jobs ") + jobs, out), 0) << out;
    for (int i = 1; i <= 6; ++i) {
      std::string name = "ZIP" + std::to_string(i) + ".ZIP";
      std::string seen = readFile(record + "-" + name);
      EXPECT_EQ(descriptorsIn(seen, board.bin + "/unzip"), StandardOnly) << name << ":\n" << seen;
      EXPECT_NE(seen.find("\nno-tty\n"), std::string::npos) << name << ":\n" << seen;
      EXPECT_NE(board.listing().find("Unpacked from " + name + "\r\n"), std::string::npos) << board.listing();
    }
  }
}

TEST(ChildProcesses, UnpackersOfTheFullScreenGetNoTerminal) {
  ChildBoard board;
  const std::string record = board.root + "/seen";
  board.fake("unzip", recordingBody(record));
  zippedArea(board, 2);
  TmuxSession tmux(rezevoriBinary(), board.root, {"REZEVORI_DRIVES=C=" + board.root, "PATH=" + board.path()});
  ASSERT_TRUE(tmux.waitForText("Help On Keys")) << tmux.screen();
  tmux.type("1");
  tmux.keys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("Unpacked from ZIP1.ZIP")) << tmux.screen();
  tmux.keys({"F2"});
  ASSERT_TRUE(tmux.waitForText("Unpacked from ZIP2.ZIP")) << tmux.screen();
  tmux.keys({"F2"});
  ASSERT_TRUE(tmux.waitForText("No More Files Found In File Area #1")) << tmux.screen();
  tmux.keys({"Space"});
  ASSERT_TRUE(tmux.waitForText("Help On Keys")) << tmux.screen();
  tmux.keys({"Escape"});
  ASSERT_TRUE(tmux.waitForExit(10000)) << tmux.screen();
  for (const char* name : {"ZIP1.ZIP", "ZIP2.ZIP"}) {
    std::string seen = readFile(record + "-" + name);
    EXPECT_EQ(descriptorsIn(seen, board.bin + "/unzip"), StandardOnly) << name << ":\n" << seen;
    EXPECT_NE(seen.find("\nno-tty\n"), std::string::npos) << name << ": the program itself has a terminal\n" << seen;
  }
}

namespace {
// An archive whose description is locked with a password, made by the
// unpacker's own archiver; empty when that is not installed.
struct LockedCase {
  const char* name;
  const char* archiver;
  const char* unpacker;
  const char* command;  // run in a folder holding FILE_ID.DIZ; %s is the archive
};
const LockedCase LockedCases[] = {
    {"ENC.ZIP", "zip", "unzip", "zip -q -P secret %s FILE_ID.DIZ"},
    {"ENC.ARJ", "arj", "arj", "arj a -gsecret -y %s FILE_ID.DIZ"},
};

bool makeLocked(const LockedCase& c, const std::string& stage, const std::string& archive) {
  fs::create_directories(stage);
  writeFile(stage + "/FILE_ID.DIZ", "Locked words\r\n");
  char command[512];
  std::snprintf(command, sizeof command, c.command, shq(archive).c_str());
  return std::system(("cd " + shq(stage) + " && " + command + " >/dev/null 2>&1").c_str()) == 0;
}
}  // namespace

TEST(LockedDescriptions, TheBatchReportsThemAtOnceAndKeepsTheEntry) {
  for (const LockedCase& c : LockedCases) {
    SCOPED_TRACE(c.name);
    if (!haveTool(c.archiver) || !haveTool(c.unpacker)) continue;
    std::string real = shellOutput(std::string("command -v ") + c.unpacker);
    real.pop_back();
    for (const char* jobs : {"1", "4"}) {
      ChildBoard board;
      ASSERT_TRUE(makeLocked(c, board.root + "/stage", board.files + "/" + c.name));
      // the real unpacker behind a fake that notes each run
      board.fake(c.unpacker, "echo \"$@\" >> " + shq(board.root + "/runs") + "\nexec " + shq(real) + " \"$@\"\n");
      const std::string entry = std::string(c.name) + "  1,000  01-01-90  The sysop's own words\r\n";
      writeFile(board.files + "/DOZIDOD.AVO", " ===== Locked =====\r\n" + entry);
      auto start = std::chrono::steady_clock::now();
      std::string out;
      // a lock that lasts is no failure the sysop must act on
      EXPECT_EQ(board.batch(std::string("--batch 1 --jobs ") + jobs, out), 0) << out;
      EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
      EXPECT_NE(out.find("  " + std::string(c.name) + ": description encrypted, old entry kept\n"), std::string::npos)
          << out;
      EXPECT_NE(board.listing().find(entry), std::string::npos) << board.listing();
      EXPECT_FALSE(fs::exists(board.root + "/runs")) << "the unpacker was started for a locked description";
    }
  }
}

TEST(LockedDescriptions, TheScreenKeepsTheEntryAtOnceAndSaysWhy) {
  for (const LockedCase& c : LockedCases) {
    SCOPED_TRACE(c.name);
    if (!haveTool(c.archiver)) continue;
    Board board;
    ASSERT_TRUE(makeLocked(c, board.dir.path + "/stage", board.files + c.name));
    const std::string entry = std::string(c.name) + "  1,000  01-01-90  The sysop's own words\r\n";
    openListingFiles(entry);
    ASSERT_TRUE(readListLine(stepPass()));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(handleEntryLine(stepPass()).decision.action, EntryAction::Keep);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(description.lastOutcome, ExtractionOutcome::ArchiveEncrypted);
    EXPECT_STREQ(outcomeText(description.lastOutcome), "description encrypted");
    EXPECT_EQ(messageRow(22), "FILE_ID.DIZ or DESC.SDI Is Encrypted...keeping old description!");
    EXPECT_EQ(newListingBytes(), entry);
    closeListingFiles(stepPass());
  }
}

TEST(LockedDescriptions, TheFullScreenMovesOnAtOnce) {
  for (const char* tool : {"zip", "unzip"})
    if (!haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  ChildBoard board;
  ASSERT_TRUE(makeLocked(LockedCases[0], board.root + "/stage", board.files + "/ENC.ZIP"));
  fs::create_directories(board.root + "/open");
  writeFile(board.root + "/open/FILE_ID.DIZ", "The open one\r\n");
  ASSERT_EQ(std::system(("cd " + shq(board.root + "/open") + " && zip -q " + shq(board.files + "/OPEN.ZIP") +
                         " FILE_ID.DIZ").c_str()),
            0);
  const std::string locked = "ENC.ZIP  1,000  01-01-90  The sysop's own words\r\n";
  writeFile(board.files + "/DOZIDOD.AVO", " ===== Locked =====\r\n" + locked + "OPEN.ZIP  1 01-01-90  Old\r\n");
  TmuxSession tmux(rezevoriBinary(), board.root, {"REZEVORI_DRIVES=C=" + board.root});
  ASSERT_TRUE(tmux.waitForText("Help On Keys")) << tmux.screen();
  tmux.type("1");
  tmux.keys({"Enter"});
  // no key for the locked one: the next file is on the screen within seconds
  ASSERT_TRUE(tmux.waitForText("The open one", 5000)) << tmux.screen();
  tmux.keys({"F2"});
  ASSERT_TRUE(tmux.waitForText("No More Files Found In File Area #1")) << tmux.screen();
  tmux.keys({"Space"});
  ASSERT_TRUE(tmux.waitForText("Help On Keys")) << tmux.screen();
  tmux.keys({"Escape"});
  ASSERT_TRUE(tmux.waitForExit(10000)) << tmux.screen();
  EXPECT_NE(board.listing().find(locked), std::string::npos) << board.listing();
  EXPECT_NE(board.listing().find("The open one\r\n"), std::string::npos) << board.listing();
}

namespace {
// The lock as the one reader of the central directory sees it, plain or not.
bool zipDescriptionEncrypted(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool locked = zipDescriptionLocked(readZipDirectory(fd, lseek(fd, 0, SEEK_END)));
  close(fd);
  return locked;
}
}  // namespace

TEST(LockedDescriptions, OnlyTheDescriptionsLockCounts) {
  if (!haveTool("zip")) GTEST_SKIP() << "zip is not installed";
  ScratchDir dir;
  writeFile(dir.path + "/FILE_ID.DIZ", "Open words\r\n");
  writeFile(dir.path + "/DESC.SDI", "Other words\r\n");
  writeFile(dir.path + "/GAME.EXE", "a program");
  struct Case {
    const char* what;
    const char* archive;
    const char* commands;
    bool locked;
  } cases[] = {
      {"a locked program beside an open description", "A.ZIP", "zip -q A.ZIP FILE_ID.DIZ && zip -q -P s A.ZIP GAME.EXE", false},
      {"the description locked", "B.ZIP", "zip -q B.ZIP GAME.EXE && zip -q -P s B.ZIP FILE_ID.DIZ", true},
      {"a locked DESC.SDI beside an open FILE_ID.DIZ", "C.ZIP", "zip -q C.ZIP FILE_ID.DIZ && zip -q -P s C.ZIP DESC.SDI", false},
      {"a locked DESC.SDI alone", "D.ZIP", "zip -q -P s D.ZIP DESC.SDI GAME.EXE", true},
      {"a locked copy in a folder", "E.ZIP", "mkdir -p in && cp FILE_ID.DIZ in/ && zip -q -P s E.ZIP in/FILE_ID.DIZ GAME.EXE", false},
      {"behind a program's stub", "F.ZIP", "zip -q -P s F0.ZIP FILE_ID.DIZ && cat GAME.EXE F0.ZIP > F.ZIP", true},
      {"with a comment after the directory", "G.ZIP", "zip -q -P s G.ZIP FILE_ID.DIZ && echo a comment | zip -q -z G.ZIP", true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(std::system(("cd " + shq(dir.path) + " && " + c.commands).c_str()), 0) << c.what;
    EXPECT_EQ(zipDescriptionEncrypted(dir.path + "/" + c.archive), c.locked) << c.what;
  }
  // a directory the program leaves to unzip (a disk of a spanned set) still
  // tells its lock, and unzip is not started for it
  std::string spanned = readFile(dir.path + "/B.ZIP");
  spanned[spanned.rfind("PK\x05\x06") + 4] = 1;
  writeFile(dir.path + "/SPAN.ZIP", spanned);
  ZipDescription left = readZipDescription(dir.path + "/SPAN.ZIP");
  EXPECT_FALSE(left.decided);
  EXPECT_TRUE(left.locked);
  EXPECT_TRUE(zipDescriptionEncrypted(dir.path + "/SPAN.ZIP"));
  ZipDescription read = readZipDescription(dir.path + "/B.ZIP");
  EXPECT_TRUE(read.decided);
  EXPECT_EQ(read.outcome, ExtractionOutcome::ArchiveEncrypted);
  writeFile(dir.path + "/CUT.ZIP", "PK\x05\x06");
  EXPECT_FALSE(zipDescriptionEncrypted(dir.path + "/CUT.ZIP"));
  EXPECT_FALSE(zipDescriptionEncrypted(dir.path + "/GONE.ZIP"));
}

namespace {
// A tar member's 512-byte header.
std::string tarHeader(const std::string& name, unsigned long size) {
  std::string header(512, '\0');
  name.copy(header.data(), 99);
  std::snprintf(header.data() + 100, 8, "%07o", 0644);
  std::snprintf(header.data() + 108, 8, "%07o", 0);
  std::snprintf(header.data() + 116, 8, "%07o", 0);
  std::snprintf(header.data() + 124, 12, "%011lo", size);
  std::snprintf(header.data() + 136, 12, "%011o", 0);
  header[156] = '0';
  std::memcpy(header.data() + 257, "ustar\00000", 8);
  std::memset(header.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char ch : header) sum += ch;
  std::snprintf(header.data() + 148, 8, "%06o", sum);
  return header;
}

// A tar member: its header, then its data padded to 512 bytes.
std::string tarMember(const std::string& name, const std::string& data) {
  std::string header = tarHeader(name, data.size());
  std::string padded = data;
  padded.resize((data.size() + 511) / 512 * 512, '\0');
  return header + padded;
}
}  // namespace

namespace {
// What the archive gains while it is read: appended from the read's own
// thread, once it has run for a while.
struct Growth {
  std::string archive, tail;
};
Growth growth;
void growWhileRead() {
  int fd = open(growth.archive.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  writeFully(fd, growth.tail.data(), growth.tail.size());
  close(fd);
}

// What the command writes, gzipped as one piece of the stream.
std::string gzipped(const std::string& dir, const std::string& command, const char* level = "-1") {
  EXPECT_EQ(std::system(("cd " + shq(dir) + " && { " + command + "; } | gzip " + level + " > piece.gz").c_str()), 0);
  return readFile(dir + "/piece.gz");
}
}  // namespace

TEST(ReadsInTheProgram, AnArchiveThatGrowsAsItIsReadIsCutOff) {
  if (!haveTool("gzip")) GTEST_SKIP() << "gzip is not installed";
  ScratchDir dir;
  // Four hundred thousand empty members in a few hundred kilobytes keep the
  // read busy long enough for the file to grow behind it, by far more than
  // it held when it was opened.
  const std::string empty = tarHeader("OTHER.TXT", 0);
  std::string members;
  members.reserve(empty.size() * 4000);
  for (int i = 0; i < 4000; ++i) members += empty;
  {
    int fd = open((dir.path + "/members.tar").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(writeFully(fd, members.data(), members.size()));
    close(fd);
  }
  writeFile(dir.path + "/noise.tar", tarHeader("NOISE.BIN", 4ul << 20));
  writeFile(dir.path + "/tail.tar", tarMember("FILE_ID.DIZ", "Found after all\r\n") + std::string(1024, '\0'));
  growth.archive = dir.path + "/GROWING.TGZ";
  writeFile(growth.archive, gzipped(dir.path, "cat members.tar"));
  growth.tail = gzipped(dir.path, "cat noise.tar; head -c " + std::to_string(4ul << 20) + " /dev/urandom; cat tail.tar");
  ASSERT_GT(growth.tail.size(), 2 * fs::file_size(growth.archive) + (1u << 20));
  std::string bytes;
  auto start = std::chrono::steady_clock::now();
  ExtractionOutcome outcome = readArchiveLeashed(growth.archive, 0, bytes, growWhileRead);
  EXPECT_EQ(outcome, ExtractionOutcome::ArchiveDamaged) << outcomeText(outcome);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  EXPECT_TRUE(bytes.empty());
  // the same bytes from the start are read whole
  EXPECT_EQ(readArchiveLeashed(growth.archive, 0, bytes), ExtractionOutcome::Description);
  EXPECT_EQ(bytes, "Found after all\r\n");
}

TEST(ReadsInTheProgram, TheReaderProgramIsFoundBesideTheBinary) {
  std::string reader = archiveReaderProgram();
  EXPECT_EQ(reader, fs::path(rezevoriBinary()).parent_path().string() + "/" + ArchiveReaderName);
  std::string output;
  // it answers nothing to a wrong call, and reads nothing when its parent is not who it says
  RunResult run = runCollecting({reader}, CollectLimits{}, output);
  EXPECT_EQ(run.end, RunEnd::Finished);
  EXPECT_NE(run.exitStatus, 0);
  EXPECT_EQ(output, "");
  run = runCollecting({reader, "/dev/null", "0", "1"}, CollectLimits{}, output);
  EXPECT_NE(run.exitStatus, 0);
  EXPECT_EQ(output, "");
}

// A program installed without its reader: the batch says so once, names
// each file it could not read by the missing program, and fails.
TEST(ReadsInTheProgram, ABatchWithoutTheReaderProgramSaysSoAndFails) {
  std::string sevenZip = haveTool("7zz") ? "7zz" : haveTool("7z") ? "7z" : "";
  if (sevenZip.empty()) GTEST_SKIP() << "no 7-Zip to make the archives with";
  if (fs::exists(std::string(REZEVORI_INSTALL_BINDIR) + "/" + ArchiveReaderName))
    GTEST_SKIP() << "a reader program is installed in " << REZEVORI_INSTALL_BINDIR;
  ChildBoard board;
  fs::create_directories(board.root + "/stage");
  writeFile(board.root + "/stage/FILE_ID.DIZ", "Seven words\r\n");
  for (const char* name : {"ONE.7Z", "TWO.7Z"})
    ASSERT_EQ(std::system(("cd " + shq(board.root + "/stage") + " && " + sevenZip + " a -bd " +
                           shq(board.files + "/" + name) + " FILE_ID.DIZ >/dev/null 2>&1").c_str()),
              0);
  const std::string listing = "ONE.7Z  1  01-01-90  Old one\r\nTWO.7Z  1  01-01-90  Old two\r\n";
  writeFile(board.files + "/DOZIDOD.AVO", listing);
  const std::string alone = board.bin + "/rezevori";
  fs::copy_file(rezevoriBinary(), alone);
  std::string out = board.root + "/out.txt";
  int raw = std::system(("cd " + shq(board.root) + " && env REZEVORI_DRIVES=C=" + shq(board.root) + " " + shq(alone) +
                         " --batch 1 >" + shq(out) + " 2>&1 </dev/null").c_str());
  std::string said = readFile(out);
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << said;
  EXPECT_NE(said.find("  ONE.7Z: rezevori-archive-reader not found, old entry kept\n"), std::string::npos) << said;
  EXPECT_NE(said.find("  TWO.7Z: rezevori-archive-reader not found, old entry kept\n"), std::string::npos) << said;
  const std::string once = "rezevori: rezevori-archive-reader not found beside the program; .7Z descriptions are not read\n";
  ASSERT_NE(said.find(once), std::string::npos) << said;
  EXPECT_EQ(said.find(once, said.find(once) + 1), std::string::npos) << said;
  EXPECT_EQ(readFile(board.files + "/DOZIDOD.AVO"), listing);
}
