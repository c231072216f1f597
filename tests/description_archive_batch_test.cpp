/*
 * Runs one area of small archives through the screen pass and then through the batch pass with one
 * job and with four, and requires the same listing bytes from each. areaArchives builds the
 * archives with outside tools and keeps them as bytes in a map; passOver lays them out on a new
 * Board, runs the chosen pass and returns the listing. The screen's listing is checked in detail
 * first and then serves as the expected value for both batch runs. Program state is global, so
 * passOver resets it before it returns.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "batch/batch_pass.h"
#include "tests/filelist_board.h"

// The batch pass reads LHA, tar, 7-Zip and cabinet archives in-process as the
// screen's pass does, in its worker pool, and writes the same listing.

namespace fs = std::filesystem;

namespace {
bool haveTool(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// The archives of the area, made once: name -> bytes.
std::map<std::string, std::string> areaArchives(const std::string& scratch) {
  std::map<std::string, std::string> made;
  // The tool runs inside the stage folder, so members are stored under their bare names. A command
  // that fails adds no entry here.
  auto pack = [&](const std::string& create, const std::string& name, const std::string& member,
                  const std::string& text) {
    std::string stage = scratch + "/stage-" + name;
    fs::create_directories(stage);
    writeFile(stage + "/" + member, text);
    writeFile(stage + "/PROGRAM.EXE", std::string(2000, 'p') + name);
    std::string out = scratch + "/" + name;
    std::string command =
        "cd '" + stage + "' && " + create + " '" + out + "' PROGRAM.EXE " + member + " >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) made[name] = readFile(out);
  };
  pack("bsdtar -cf", "GAME.TAR", "FILE_ID.DIZ", "A game in a tar\r\nline two\r\n");
  pack("bsdtar -czf", "tools.tgz", "desc.sdi", "Tools, gzipped\r\n");
  pack("bsdtar --format 7zip -cf", "PACK.7Z", "File_Id.Diz", "Seven\x1b[31m red\r\n");
  pack("bsdtar -cf", "NONE.TAR", "README.TXT", "no description here\r\n");
  pack("bsdtar --format 7zip -cf", "CUT.7Z", "FILE_ID.DIZ", "never taken\r\n");
  // A 7-Zip archive keeps its directory at the end, so the first half alone cannot be read and the
  // old entry has to stay.
  made["CUT.7Z"].resize(made["CUT.7Z"].size() / 2);
  if (haveTool("lha")) pack("lha a", "OLD.LZH", "FILE_ID.DIZ", "From LHA\r\n");
  if (haveTool("gcab")) pack("gcab -c -z", "SETUP.CAB", "FILE_ID.DIZ", "From a cabinet\r\n");
  if (haveTool("zip")) pack("zip -q", "ZIPPED.ZIP", "FILE_ID.DIZ", "From a zip\r\n");
  return made;
}

std::string listingOf(const std::map<std::string, std::string>& archives) {
  std::string listing = " ===== Archives =====\r\n";
  for (const auto& [name, bytes] : archives) listing += name + "  1,000  01-01-90  Old text of " + name + "\r\n";
  return listing + " closing line\r\n";
}

enum class Mode { Screen, Batch1, Batch4 };

// One pass over the area with its archives; the listing it wrote.
std::string passOver(const std::map<std::string, std::string>& archives, Mode mode) {
  Board board;
  for (const auto& [name, bytes] : archives) board.file(name, bytes);
  writeFile(board.listing(), listingOf(archives));
  // One fixed time on the files makes the dates in rewritten entries equal from pass to pass.
  EXPECT_EQ(std::system(("touch -d '1994-03-15 12:00' '" + board.files + "'*").c_str()), 0);
  if (mode == Mode::Screen) {
    // More F2 presses than there are archives, since the number of prompts depends on which tools
    // are installed. The unused ones are cleared after the pass so that they do not reach the next
    // one.
    for (int i = 0; i < 100; ++i) scriptKey(Key::F2);
    runPass();
    platformState.events.clear();
  } else {
    writeFile(board.dir.path + "/AREAS.DAT", areaRecord("Archives", "C:\\FILES\\"));
    EXPECT_TRUE(openAreaFile((board.dir.path + "/AREAS.DAT").c_str()));
    resetBatchState();
    batchState.settings.jobs = mode == Mode::Batch1 ? 1 : 4;
    batchState.settings.quiet = true;
    EXPECT_EQ(runBatchAreas({1}), 0);
    closeAreaFile();
  }
  std::string written = readFile(board.listing());
  for (auto& e : fs::directory_iterator(board.dir.path))
    EXPECT_EQ(e.path().filename().string().rfind(".rezevori-", 0), std::string::npos) << "a private directory stays";
  resetProgramState();
  return written;
}
}  // namespace

TEST(BatchArchives, TheBatchPassReadsTheSameFormatsAsTheScreen) {
  if (!haveTool("bsdtar")) GTEST_SKIP() << "bsdtar is not installed";
  ScratchDir scratch;
  std::map<std::string, std::string> archives = areaArchives(scratch.path);
  std::string screen = passOver(archives, Mode::Screen);
  // The line break between two description lines is written as the single byte 0x02; only the end
  // of the entry is CR LF.
  EXPECT_NE(screen.find("A game in a tar\x02line two\r\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("TOOLS.TGZ"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Tools, gzipped\r\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("NONE.TAR  1,000  01-01-90  Old text of NONE.TAR\r\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("CUT.7Z  1,000  01-01-90  Old text of CUT.7Z\r\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("never taken"), std::string::npos) << screen;
  if (archives.count("OLD.LZH")) {
    EXPECT_NE(screen.find("From LHA\r\n"), std::string::npos) << screen;
  }
  EXPECT_EQ(passOver(archives, Mode::Batch1), screen);
  EXPECT_EQ(passOver(archives, Mode::Batch4), screen);
}
