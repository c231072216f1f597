/*
 * Runs the batch pass and the screen's pass over copies of the same board and compares the
 * resulting directory trees byte for byte. The helpers build a board, open it in process, or run
 * the built program on it through a shell. Program and batch state are global, so each in-process
 * run opens the board first and resets the state afterwards. The remaining tests check dry runs,
 * whose diffs are applied with patch and compared with a real run, a SIGTERM in the middle of a
 * parallel pass, and the exit statuses. Drive C is mapped to a board's directory through
 * REZEVORI_DRIVES, which is how the DOS paths in its configuration lead to files below it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "batch/batch_pass.h"
#include "platform/cp437.h"
#include "platform/signals.h"
#include "tests/filelist_board.h"

// The batch pass writes exactly what the screen's pass writes with F2 on
// every editor and automatic removal; it runs its unpackers in private
// directories and leaves the listing whole when stopped.

namespace fs = std::filesystem;

namespace {
// Every file under root, with its bytes, relative names as keys.
std::map<std::string, std::string> treeBytes(const std::string& root) {
  // Only regular files are recorded, so a difference in empty directories, times or permissions
  // does not show in a comparison. Because the keys are relative to root, copies of a board under
  // different names compare equal.
  std::map<std::string, std::string> files;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = readFile(e.path().string());
  return files;
}

// Counts records by dividing the file size, so a trailing partial record is dropped. It needs no
// opened board, which lets a test check that there is something to process before it runs any
// pass.
int areaCountOf(const std::string& board) {
  return static_cast<int>(fs::file_size(board + "/QW/QWFAREA.DAT") / AreaRecordSize);
}

// One board opened as the program opens it: configuration, area database.
void openBoard(const std::string& board) {
  // The drive mapping has to be in the environment before the configuration is loaded, since the
  // area file path it yields is a path on C:. A failed ASSERT leaves this helper only; the caller
  // carries on.
  freshProgram();
  setenv("REZEVORI_DRIVES", ("C=" + board).c_str(), 1);
  ASSERT_TRUE(loadConfiguration((board + "/REZEVORI.CFG").c_str()));
  ASSERT_TRUE(openAreaFile(programConfig.AreaFilePath));
  // The loops in the callers run from 1 to this count, so it must be filled in before they start.
  areas.AreaCount = countAreas();
}

// The screen's pass over every area, F2 for every question and editor.
void screenPasses(const std::string& board, DescriptionFormat format = LineByLine) {
  openBoard(board);
  // The screen's pass takes its format from here, while the batch takes it from its settings. The
  // default arguments of the two helpers differ (LineByLine here, Wrapped there), so a comparison
  // must pass the same format to both.
  description.descriptionFormat = description.lineFormat = format;
  // The removal question answered yes, as --remove-missing answers it: F2
  // is no answer to it.
  missingFileAnswers().askAutoRemove = false;
  missingFileAnswers().autoRemove = true;
  // Area numbers are one-based: the first record is read with 1 and the last with AreaCount.
  for (int n = 1; n <= areas.AreaCount; ++n) {
    readAreaRecord(n);
    std::snprintf(areas.AreaNumberText, sizeof areas.AreaNumberText, "%d", n);
    // Keys left over from the area before are dropped, so each area starts with the same supply.
    // The 20000 presses are meant to outlast the pass, and the unused ones must not pile up from
    // area to area.
    platformState.events.clear();
    for (int i = 0; i < 20000; ++i) scriptKey(Key::F2);
    runPass();
  }
  // The last area leaves unused keys behind as well, and a later pass in this process would read
  // them as answers.
  platformState.events.clear();
  resetProgramState();
}

// The settings are filled in after resetBatchState, which would otherwise undo them, and after
// openBoard, which supplies the area count. Removal of missing files is switched on to match the
// answer that screenPasses gives.
int batchPasses(const std::string& board, int jobs, DescriptionFormat format = Wrapped) {
  openBoard(board);
  resetBatchState();
  batchState.settings.descriptionFormat = format;
  batchState.settings.removeMissing = true;
  batchState.settings.jobs = jobs;
  batchState.settings.quiet = true;
  std::vector<int> all;
  for (int n = 1; n <= areas.AreaCount; ++n) all.push_back(n);
  int status = runBatchAreas(all);
  resetProgramState();
  return status;
}

// A board of real archives and listings: each folder an area, its listing
// naming every archive in it (or the folder's own FILES.BBS).
const std::vector<std::string> RealAreaFolders{"zip/pkzip1x", "zip/pkzip2x", "zip/mixed", "arj",
                                               "fileareas/walnut_STARLET", "fileareas/walnut_JSAGE_ZNODE3_LATEST"};

// Each folder becomes one numbered area: the first, zip/pkzip1x, is copied to AREA1 and recorded
// as C:\AREA1\. The area database is collected in a string along the way and written once at the
// end, with its records in folder order.
void makeRealDataBoard(const std::string& board, const std::string& real) {
  fs::create_directories(board + "/QW/DISPLAY");
  std::string database;
  int n = 0;
  for (const std::string& dir : RealAreaFolders) {
    std::string area = "AREA" + std::to_string(++n);
    fs::copy(real + "/" + dir, board + "/" + area, fs::copy_options::recursive);
    std::string listing;
    if (fs::exists(board + "/" + area + "/FILES.BBS")) {
      listing = readFile(board + "/" + area + "/FILES.BBS");
    } else {
      // A directory is iterated in no fixed order; the sorted set gives the same listing on every
      // machine.
      std::set<std::string> names;
      for (auto& e : fs::directory_iterator(board + "/" + area)) names.insert(e.path().filename().string());
      // Each archive gets an entry line and a continuation line that starts with byte 0x02, so the
      // passes have to replace a description of more than one line.
      for (const std::string& name : names) listing += name + "  1,000  01-01-90  Old description\r\n\x02Uploaded By: SYSOP\r\n";
      // No such file is created here, which gives the removal of missing entries something to do
      // in each generated listing.
      listing += "GONE.ZIP  1 2 3 Not there\r\n";
    }
    // Written only after the names were gathered; earlier, the listing would have named itself as
    // an entry.
    writeFile(board + "/" + area + "/DOZIDOD.AVO", listing);
    database += areaRecord(area, "C:\\" + area + "\\");
  }
  writeFile(board + "/QW/QWFAREA.DAT", database);
  writeFile(board + "/REZEVORI.CFG", "C:\\QW\\QWFAREA.DAT\r\nC:\\QW\\DISPLAY\\\r\nY\r\n");
}

// Two identical copies of a board, times kept.
void twin(const std::string& from, const std::string& to) {
  // The target must not exist yet, because cp would then place the copy inside it instead of
  // making a twin. The quoting by shq lets scratch paths contain characters that are special to
  // the shell.
  ASSERT_EQ(std::system(("cp -a " + shq(from) + " " + shq(to)).c_str()), 0);
}
}  // namespace

TEST(BatchPass, WritesWhatTheScreenWritesWithF2Everywhere) {
  ScratchDir work;
  std::vector<std::pair<std::string, std::string>> boards;  // what, path
  const std::string demo = work.path + "/demo";
  ASSERT_EQ(std::system(("bash " + shq(std::string(REZEVORI_SOURCE_DIR) + "/tools/make-demo-board.sh") + " " +
                         shq(demo) + " >/dev/null")
                            .c_str()),
            0);
  boards.emplace_back("demo board", demo);
  // An empty string means that the folders are all there. Otherwise the text is kept for the skip
  // message at the end, and only the demo board is compared.
  const std::string missing = missingRealData(RealAreaFolders);
  if (missing.empty()) {
    makeRealDataBoard(work.path + "/real", realDataDir());
    // A description without a word is shown on the screen but never taken by
    // the batch: that archive has tests of its own.
    for (auto& e : fs::recursive_directory_iterator(work.path + "/real"))
      if (e.path().filename() == "NSWP1020.ZIP") fs::remove(e.path());
    boards.emplace_back("real archives", work.path + "/real");
  }
  // Each board goes through each format with its own set of copies, so no pass sees the output of
  // another one.
  for (const auto& [what, original] : boards)
    for (DescriptionFormat format : {LineByLine, Wrapped, Joined}) {
      SCOPED_TRACE(what + ", format " + std::to_string(format));
      std::string board = original + "-" + std::to_string(format);
      // This first copy is never processed. It is the reference that shows whether the passes
      // changed anything, and the three working copies are made from it.
      twin(original, board);
      twin(board, board + "-screen");
      twin(board, board + "-batch1");
      twin(board, board + "-batch8");
      // With no areas the loops would do nothing and the trees would be trivially equal.
      ASSERT_GT(areaCountOf(board), 0);
      screenPasses(board + "-screen", format);
      batchPasses(board + "-batch1", 1, format);
      batchPasses(board + "-batch8", 8, format);
      auto screen = treeBytes(board + "-screen");
      // Guards the two comparisons below: passes that did nothing would agree with each other too.
      EXPECT_NE(screen, treeBytes(board)) << "the passes changed nothing";
      EXPECT_EQ(treeBytes(board + "-batch1"), screen);
      EXPECT_EQ(treeBytes(board + "-batch8"), screen);
    }
  // Searching backwards from position 0 can match only at the start of the name, so this is a
  // prefix test. It covers the entries directly under the scratch directory, not those inside the
  // boards.
  for (auto& e : fs::directory_iterator(work.path))
    EXPECT_EQ(e.path().filename().string().rfind(".rezevori-", 0), std::string::npos) << "a private directory stays";
  unsetenv("REZEVORI_DRIVES");
  // The skip comes last because it ends the test: the demo board has been compared by then, and
  // the report still tells that the real archives were left out.
  if (!missing.empty()) GTEST_SKIP() << "the demo board was compared; the real archives were not: " << missing;
}

TEST(BatchPass, DryRunTouchesNothing) {
  ScratchDir work;
  const std::string demo = work.path + "/demo";
  ASSERT_EQ(std::system(("bash " + shq(std::string(REZEVORI_SOURCE_DIR) + "/tools/make-demo-board.sh") + " " +
                         shq(demo) + " >/dev/null")
                            .c_str()),
            0);
  // Records path, size and modification time of each entry, directories included. A file that was
  // created and removed again would still change the time of its directory, and a rewrite with the
  // same bytes would change the time of the file. The sort is needed because find gives no fixed
  // order.
  const std::string listing = shellOutput("cd " + shq(demo) + " && find . -printf '%p %s %T@\\n' | sort");
  openBoard(demo);
  batchState.settings.removeMissing = true;
  batchState.settings.dryRun = true;
  batchState.settings.quiet = true;
  std::vector<int> all;
  for (int n = 1; n <= areas.AreaCount; ++n) all.push_back(n);
  runBatchAreas(all);
  resetProgramState();
  EXPECT_EQ(shellOutput("cd " + shq(demo) + " && find . -printf '%p %s %T@\\n' | sort"), listing);
  unsetenv("REZEVORI_DRIVES");
}

TEST(BatchPass, StopSignalInAParallelPass) {
  Board board;
  std::string old = " top\r\n";
  // Far more archives than jobs, so the pass is still in its first ones when the signal comes. The
  // entries are framed by a top and a bottom line that must survive too.
  for (int i = 0; i < 400; ++i) {
    std::string name = "S" + std::to_string(i) + ".ZIP";
    board.file(name);
    old += name + "  1 2 3 old\r\n";
  }
  old += " bottom\r\n";
  writeFile(board.listing(), old);
  const std::string bin = board.dir.path + "/fakebin";
  fs::create_directories(bin);
  const std::string started = board.dir.path + "/started";
  const std::string sleepers = board.dir.path + "/sleepers";
  // Stands in for unzip: it leaves a description, starts a sleeper in the background and waits for
  // it. The sleeper's process id is noted before the x is written, so each x counted below has an
  // id on record. The 30 seconds outlast the whole test unless something kills the sleeper.
  writeFile(bin + "/unzip", "#!/bin/sh\necho made > FILE_ID.DIZ\nsleep 30 & echo $! >> " + shq(sleepers) + "\necho x >> " +
                                shq(started) + "\nwait\n");
  fs::permissions(bin + "/unzip", fs::perms::owner_all);
  const std::string oldPath = std::getenv("PATH");
  // The directory goes in front of the old path, so the script is found before an installed unzip
  // while the shell and its tools stay reachable.
  setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  // Output still buffered at the fork would exist in both processes and could be printed twice.
  std::fflush(nullptr);
  writeFile(board.dir.path + "/AREAS.DAT", areaRecord("Slow", "C:\\FILES\\"));
  pid_t pid = fork();
  if (pid == 0) {
    // Installed in the child alone, so the test runner keeps its own handling of signals.
    installStopSignals();
    // Status 30 differs from the 1 expected after a stop, so a failure to open the area file
    // cannot pass for one. The child leaves through _exit and never returns into the test
    // framework.
    if (!openAreaFile((board.dir.path + "/AREAS.DAT").c_str())) _exit(30);
    batchState.settings.jobs = 8;
    batchState.settings.quiet = true;
    int status = runBatchAreas({1});
    // _exit does not flush stdio buffers, so it is done by hand.
    std::fflush(nullptr);
    _exit(status);
  }
  // Time for the first eight scripts to start. None of them can finish within it, so a ninth x
  // would mean that more than the eight allowed jobs ran at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  std::string eight;
  for (int i = 0; i < 8; ++i) eight += "x\n";
  EXPECT_EQ(readFile(started), eight) << "eight unpackers at once";
  auto start = std::chrono::steady_clock::now();
  kill(pid, SIGTERM);
  int raw = 0;
  waitpid(pid, &raw, 0);
  // Put back before the first ASSERT after the wait, which could leave the test early with the
  // changed path still in place.
  setenv("PATH", oldPath.c_str(), 1);
  // Two seconds against a sleep of thirty: the child must have cut its unpackers short instead of
  // waiting for them.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // The child has to handle the signal and exit by itself; death by SIGTERM would fail here.
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_TRUE(processesEnded(sleepers, "sleep")) << "what the unpackers started died with them";
  const std::string noted = readFile(sleepers);
  // At least eight, one for each x seen above; this also shows that the check on ended processes
  // had real ids to look at.
  EXPECT_GE(std::count(noted.begin(), noted.end(), '\n'), 8);
  EXPECT_EQ(readFile(board.listing()), old) << "completed from the backup, every entry unchanged";
  for (auto& e : fs::directory_iterator(board.dir.path))
    EXPECT_EQ(e.path().filename().string().rfind(".rezevori-", 0), std::string::npos) << "a private directory stays";
  // The script writes into whatever directory it is started in, so a description here would mean
  // that it ran in the board's directory.
  EXPECT_FALSE(fs::exists(board.dir.path + "/FILE_ID.DIZ"));
}

namespace {
// A listing as the dry run's diff shows it: lines without CR, glyphs in UTF-8.
std::string shownAsGlyphs(const std::string& bytes) {
  // Works line by line: "AB\r\nC" gives "AB", a line feed, then "C". A CR is dropped only directly
  // before a line feed. A last line without one is converted whole and gets none added, so patch
  // sees the same missing end of line.
  std::string out;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    std::string line = bytes.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (end != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    out += cp437ToUtf8(line);
    if (end == std::string::npos) break;
    out += '\n';
    pos = end + 1;
  }
  return out;
}

// EXPECT is used because ASSERT can only leave a function that returns nothing. A failed script
// therefore still yields the path, and the caller fails later.
std::string demoBoard(const std::string& dir) {
  std::string board = dir + "/demo";
  EXPECT_EQ(std::system(("bash " + shq(std::string(REZEVORI_SOURCE_DIR) + "/tools/make-demo-board.sh") + " " +
                         shq(board) + " >/dev/null")
                            .c_str()),
            0);
  return board;
}

// Runs the program from inside the board's directory, so out should be an absolute path. Standard
// output and error go to the same file, and input is empty, so nothing can wait for a key. The
// result is -1 when the shell did not exit normally, which matches no expected status.
int binaryStatus(const std::string& board, const std::string& options, const std::string& out) {
  std::string command = "cd " + shq(board) + " && REZEVORI_DRIVES=C=" + shq(board) + " " + shq(rezevoriBinary()) +
                        " " + options + " >" + shq(out) + " 2>&1 </dev/null";
  int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}
}  // namespace

TEST(BatchPass, DryRunDiffPatchesToWhatARealRunWrites) {
  ScratchDir work;
  std::string board = demoBoard(work.path);
  // Copied before either run, so the dry run and the real run start from the same listings.
  twin(board, board + "-real");
  ASSERT_EQ(binaryStatus(board, "--batch 1-3 --remove-missing --dry-run --quiet", work.path + "/dry.txt"), 0);
  ASSERT_EQ(binaryStatus(board + "-real", "--batch 1-3 --remove-missing --quiet", work.path + "/real.txt"), 0);
  std::string dry = readFile(work.path + "/dry.txt");
  std::string real = readFile(work.path + "/real.txt");
  // The numbers have to add up: 4 changed, 2 unchanged and 1 removed make the 7 entries.
  EXPECT_NE(real.find("area 1 Demo Utilities: 7 entries: 4 changed, 2 unchanged, 1 missing removed\n"
                      "  backup C:\\FILES\\AREA01\\qwfiles.bak\n"),
            std::string::npos)
      << real;
  EXPECT_NE(dry.find("  dry run, nothing written\n  UTILPACK.ZIP: changed\n"), std::string::npos) << dry;
  EXPECT_NE(dry.find("  GONE.ZIP: missing, removed\n  LONGDIZ.ZIP: changed\n  LONGDIZ.ZIP: 1 line wrapped\n"
                     "--- C:\\FILES\\AREA01\\dozidod.avo\n"),
            std::string::npos)
      << dry;
  // Each area's part of the diff, applied to the old listing as shown, gives
  // the listing the real run wrote, as shown.
  for (int area = 1; area <= 3; ++area) {
    char dir[16];
    std::snprintf(dir, sizeof dir, "AREA%02d", area);
    std::string from = "--- C:\\FILES\\" + std::string(dir) + "\\dozidod.avo\n";
    std::size_t start = dry.find(from);
    ASSERT_NE(start, std::string::npos) << area;
    // An area's part ends where the next line starting with "area " begins; adding 1 keeps the
    // line feed that closes its last diff line. The last area takes the rest of the output, and
    // patch passes over text after the last hunk.
    std::size_t end = dry.find("\narea ", start);
    std::string diff = dry.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
    std::string listing = "/FILES/" + std::string(dir) + "/DOZIDOD.AVO";
    // The host's file name may be in either case, while the diff header is looked up in lower
    // case.
    if (!fs::exists(board + listing)) listing = "/FILES/" + std::string(dir) + "/dozidod.avo";
    writeFile(work.path + "/old.txt", shownAsGlyphs(readFile(board + listing)));
    writeFile(work.path + "/area.diff", diff);
    // With no fuzz allowed, the context lines must match as well as the removed ones, so a diff
    // made from slightly different text is refused.
    ASSERT_EQ(std::system(("patch -s --fuzz=0 " + shq(work.path + "/old.txt") + " " + shq(work.path + "/area.diff"))
                              .c_str()),
              0)
        << diff;
    EXPECT_EQ(readFile(work.path + "/old.txt"), shownAsGlyphs(readFile(board + "-real" + listing))) << area;
  }
}

// In cp437 to a file (a locale that is not UTF-8, or --charset cp437) the
// diff carries the listing's own bytes: it applies with patch to the listing
// itself, and iconv turns diff and listing into text it still applies to.
TEST(BatchPass, DryRunDiffInCp437AppliesToTheListingItself) {
  if (shellOutput("command -v patch && command -v iconv").empty()) GTEST_SKIP() << "patch or iconv is not installed";
  ScratchDir work;
  std::string board = demoBoard(work.path);
  twin(board, board + "-real");
  // One real run is enough for both rounds below, since the dry runs leave the board as it was.
  ASSERT_EQ(binaryStatus(board + "-real", "--batch 1 --remove-missing --quiet", work.path + "/real.txt"), 0);
  const std::string listing = "/FILES/AREA01/" + std::string(fs::exists(board + "/FILES/AREA01/DOZIDOD.AVO") ? "DOZIDOD.AVO"
                                                                                                             : "dozidod.avo");
  for (const char* how : {"LC_ALL=C", "LC_ALL=C.UTF-8 --charset cp437"}) {
    SCOPED_TRACE(how);
    // The text up to the first space is the environment setting and the rest, with its space, goes
    // to the end of the command. "LC_ALL=C.UTF-8 --charset cp437" gives "LC_ALL=C.UTF-8" and "
    // --charset cp437"; "LC_ALL=C" has no space and gives no option.
    std::string env = std::string(how).substr(0, std::string(how).find(' '));
    std::string charset = std::string(how).find(' ') == std::string::npos ? "" : std::string(how).substr(std::string(how).find(' '));
    std::string dry = work.path + "/dry.txt";
    ASSERT_EQ(std::system(("cd " + shq(board) + " && env " + env + " REZEVORI_DRIVES=C=" + shq(board) + " " +
                           shq(rezevoriBinary()) + " --batch 1 --remove-missing --dry-run" + charset + " >" + shq(dry) +
                           " 2>&1 </dev/null")
                              .c_str()),
              0);
    std::string text = readFile(dry);
    EXPECT_NE(text.find("\x02Uploaded By: SYSOP\x02 3 times downloaded\r\n"), std::string::npos) << "0x02 and CR as listed";
    // Only one area is processed, so the diff runs from its first header to the line before the
    // total. The cut at to + 1 keeps the final line feed, which patch needs.
    std::size_t from = text.find("--- "), to = text.find("\ntotal: ");
    ASSERT_NE(from, std::string::npos) << text;
    writeFile(work.path + "/area.diff", text.substr(from, to + 1 - from));
    writeFile(work.path + "/listing", readFile(board + listing));
    ASSERT_EQ(std::system(("patch -s --fuzz=0 " + shq(work.path + "/listing") + " " + shq(work.path + "/area.diff")).c_str()), 0);
    EXPECT_EQ(readFile(work.path + "/listing"), readFile(board + "-real" + listing));
    // The same as text.
    writeFile(work.path + "/listing", readFile(board + listing));
    // Diff and listing go through the same conversion, so equal bytes stay equal text and the
    // hunks still match.
    ASSERT_EQ(std::system(("cd " + shq(work.path) + " && iconv -f CP437 -t UTF-8 listing > listing.utf8 && "
                           "iconv -f CP437 -t UTF-8 area.diff > area.utf8 && patch -s --fuzz=0 listing.utf8 area.utf8")
                              .c_str()),
              0);
    writeFile(work.path + "/real", readFile(board + "-real" + listing));
    // The expected text is converted by the same iconv call, so the comparison does not depend on
    // how it maps single characters.
    EXPECT_EQ(readFile(work.path + "/listing.utf8"),
              shellOutput("iconv -f CP437 -t UTF-8 " + shq(work.path + "/real")));
  }
}

TEST(BatchPass, ExitStatuses) {
  ScratchDir work;
  std::string board = demoBoard(work.path);
  std::string out = work.path + "/out.txt";
  EXPECT_EQ(binaryStatus(board, "--batch all --quiet", out), 0) << readFile(out);
  // An area number that does not exist gives 2, unlike an area that fails while it is processed,
  // which gives 1.
  EXPECT_EQ(binaryStatus(board, "--batch 99 --quiet", out), 2);
  EXPECT_NE(readFile(out).find("area 99 does not exist"), std::string::npos) << readFile(out);
  // Removed only after the run over every area, which needs it to succeed. Area 2 now fails
  // between two good ones, which shows that one failure sets the status without ending the run.
  std::filesystem::remove(board + "/FILES/AREA02/dozidod.avo");
  EXPECT_EQ(binaryStatus(board, "--batch 1-3", out), 1);
  std::string text = readFile(out);
  EXPECT_NE(text.find("area 2 Games: not processed: Error Opening: C:\\FILES\\AREA02\\dozidod.avo"), std::string::npos)
      << text;
  EXPECT_NE(text.find("area 3 Communications"), std::string::npos) << "the areas after it still run";
  // The scratch directory above the board holds no configuration file, so the program fails before
  // it reaches an area.
  EXPECT_EQ(binaryStatus(work.path, "--batch 1", out), 1) << "no configuration";
}
