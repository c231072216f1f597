/*
 * Times opening a description in the editor against running unzip on the same archives, and fails
 * when the editor's mean reaches 30 ms. Each test builds a list of 200 archives, points
 * REZEVORI_DRIVES at the folder above them and hands the list to measure, which runs unzip, then
 * the editor, then unzip again. The drive letter in dosFolder has to match the one in
 * REZEVORI_DRIVES, while unzip is given hostPath directly. The unzip runs empty the current
 * directory as they go, so it must be one that may be emptied.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "description/buffer.h"
#include "description/editor.h"
#include "fullscreen/description_screen.h"
#include "filelist/pass_state.h"
#include "tests/step_pass.h"
#include "platform/headless.h"
#include "platform/spawn.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

// From the key that leaves one file to the editor showing the next file's
// description: the editor's opening (file line, unpacking, loading, drawing)
// and one key, over 200 archives; against unzip alone on the same archives.

namespace {
using Clock = std::chrono::steady_clock;

struct Archive {
  std::string dosFolder;  // e.g. "C:\FILES\"
  std::string name;       // listed name, upper case
  std::string hostPath;
  std::vector<std::string> lines;  // the description it holds; empty: not known
};

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Mean milliseconds per archive: the editor opened and left with F2. Each
// description must be the archive's own: a time without the unpacking is no time.
double editorMean(const std::vector<Archive>& archives) {
  double total = 0;
  std::vector<std::string> wrong;
  for (const Archive& a : archives) {
    // Program state, path and key are all set before the clock starts, so the time covers
    // editDescription alone.
    freshProgram();
    setAttribute(0x3F);
    std::snprintf(stepPass().entry.ArchivePath, sizeof stepPass().entry.ArchivePath, "%s%s", a.dosFolder.c_str(), a.name.c_str());
    scriptKey(Key::F2);
    auto start = Clock::now();
    KeyCode key = editDescription(a.name.c_str(), a.name, stepPass().entry.ArchivePath);
    total += millisecondsSince(start);
    // An archive whose lines are not known still counts in the mean; only the check of its content
    // is passed over.
    if (a.lines.empty()) continue;
    bool own = key == Key::F2;  // else the editor never opened
    for (std::size_t i = 0; i < a.lines.size(); ++i) own = own && description.DescriptionBuffer[i] == a.lines[i];
    if (!own) wrong.push_back(a.name);
  }
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " archives without their own description, the first "
                             << (wrong.empty() ? "" : wrong.front());
  return total / static_cast<double>(archives.size());
}

double unzipMean(const std::vector<Archive>& archives) {
  double total = 0;
  for (const Archive& a : archives) {
    auto start = Clock::now();
    runProgramWaiting({"unzip", "-o", "-C", "-j", "-qq", a.hostPath, "file_id.diz", "desc.sdi"});
    total += millisecondsSince(start);
    // With -j unzip leaves files without their folders, which a plain remove can delete. The clock
    // has been read by then, and the next archive starts in an empty directory.
    for (auto& e : fs::directory_iterator(".")) fs::remove(e.path());
  }
  return total / static_cast<double>(archives.size());
}

void measure(const char* what, const std::vector<Archive>& archives) {
  // The result is dropped: this run only keeps the first timed pass from paying for cold files.
  unzipMean(archives);  // warm the page cache and the unpacker
  double editor = editorMean(archives);
  double unzip = unzipMean(archives);
  std::printf("%s: %zu archives, editor opening %.2f ms per file, unzip alone %.2f ms, ratio %.2f\n", what,
              archives.size(), editor, unzip, editor / unzip);
  // Only the editor's own mean is held to a limit; the ratio to unzip is printed and not checked.
  EXPECT_LT(editor, 30.0) << what;
}
}  // namespace

TEST(DescriptionTiming, TwoHundredSmallZips) {
  ScratchDir scratch;
  std::string files = scratch.path + "/FILES";
  fs::create_directories(files + "/stage");
  std::vector<Archive> archives;
  for (int i = 0; i < 200; ++i) {
    std::string name = "GAME" + std::to_string(i) + ".ZIP";
    writeFile(files + "/stage/FILE_ID.DIZ", "Game number " + std::to_string(i) + "\r\nA small archive.\r\n");
    // Size and fill byte change with i, so i = 27 gives 20,027 bytes of 'b'.
    writeFile(files + "/stage/GAME.EXE", std::string(20000 + i, static_cast<char>('a' + i % 26)));
    std::string command = "cd '" + files + "/stage' && zip -q '../" + name + "' FILE_ID.DIZ GAME.EXE";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The last expected line is empty because the description ends in CR LF, which leaves the row
    // after it blank.
    archives.push_back({"C:\\FILES\\", name, files + "/" + name, {"Game number " + std::to_string(i), "A small archive.", ""}});
  }
  fs::remove_all(files + "/stage");
  fs::create_directories(scratch.path + "/work");
  fs::current_path(scratch.path + "/work");
  setenv("REZEVORI_DRIVES", ("C=" + scratch.path).c_str(), 1);
  measure("generated zips", archives);
  unsetenv("REZEVORI_DRIVES");
}

TEST(DescriptionTiming, RealZipsTwoHundredTimes) {
  if (std::string missing = missingRealData({"zip/pkzip1x", "zip/pkzip2x", "zip/mixed"}); !missing.empty())
    GTEST_SKIP() << missing;
  const std::string realData = realDataDir();
  std::vector<Archive> distinct;
  for (const char* dir : {"zip/pkzip1x", "zip/pkzip2x", "zip/mixed"})
    for (auto& e : fs::directory_iterator(realData + "/" + dir)) {
      std::string name = upper(e.path().filename().string());
      std::string folder = std::string("R:\\") + dir + "\\";
      // For "zip/pkzip1x" the folder becomes R:\zip\pkzip1x\.
      std::replace(folder.begin(), folder.end(), '/', '\\');
      distinct.push_back({folder, name, e.path().string(), {}});
    }
  // A directory iterator promises no order, so sorting by name keeps the sequence the same from
  // run to run.
  std::sort(distinct.begin(), distinct.end(), [](const Archive& a, const Archive& b) { return a.name < b.name; });
  // The sorted archives are gone through again until there are 200: with 30 of them, entry 30 is
  // the first one again.
  std::vector<Archive> archives;
  while (archives.size() < 200) archives.push_back(distinct[archives.size() % distinct.size()]);
  ScratchDir work;
  setenv("REZEVORI_DRIVES", ("R=" + realData).c_str(), 1);
  measure("real zips", archives);
  unsetenv("REZEVORI_DRIVES");
}
