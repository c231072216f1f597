/*
 * Sends raw key bytes to the built program in a tmux pane and judges by the screen, the exit
 * status and the files left behind which key each was taken for. A test writes its input files
 * into a ScratchDir before starting the session there. From then on it waits for text that the
 * last key must bring up before sending the next, so a key cannot land on the wrong screen. Tests
 * that loop over Terminals start a new directory and session for each entry.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace fs = std::filesystem;

// The real binary in tmux at 80x25: keys as terminals send them, under the
// terminal description tmux gives the pane and under xterm's, which claims
// some keypad digits for Home, End, PgUp and PgDn.

namespace {
// The terminal descriptions the keys are tried with.
const std::vector<std::vector<std::string>> Terminals = {{}, {"TERM=xterm"}};

std::string describe(const std::vector<std::string>& env) { return env.empty() ? "TERM from tmux" : env[0]; }

// 42 areas, all on CD-ROM, and CD-ROM areas refused: a pass only names its
// area and returns.
void makeAreaBoard(const std::string& dir) {
  // Area n is the n-th record of the file. The last argument, 1, marks the area as CD-ROM, and the
  // N on the third configuration line refuses such areas.
  std::string bytes;
  for (int n = 1; n <= 42; ++n) bytes += areaRecord("Area " + std::to_string(n), "C:\\FILES\\", 1);
  writeFile(dir + "/QWFAREA.DAT", bytes);
  writeFile(dir + "/REZEVORI.CFG", "QWFAREA.DAT\r\nDISPLAY\\\r\nN\r\n");
}

// Keypad keys in application mode, as hex pairs: ESC O and the key's letter.
std::string keypad(const std::string& keys) {
  // A digit's value is the index of its letter: '7' gives 'w', so keypad("7") is "1b 4f 77".
  const std::string digits = "pqrstuvwxy";
  std::string hex;
  for (char k : keys) {
    // Any character not listed here turns into 'n', the letter of the keypad's point, without an
    // error.
    char letter = k >= '0' && k <= '9' ? digits[k - '0']
                  : k == '\r'          ? 'M'
                  : k == '+'           ? 'k'
                  : k == '-'           ? 'm'
                  : k == '*'           ? 'j'
                  : k == '/'           ? 'o'
                                       : 'n';
    char pair[16];
    // The blank goes only between keys: "15" becomes "1b 4f 71 1b 4f 75". The longest piece is 9
    // characters and its end mark.
    std::snprintf(pair, sizeof pair, "%s1b 4f %02x", hex.empty() ? "" : " ", letter);
    hex += pair;
  }
  return hex;
}
}  // namespace

TEST(EndToEndKeys, KeypadDigitsChooseAnArea) {
  for (const auto& env : Terminals) {
    SCOPED_TRACE(describe(env));
    // Declared before the session, so it is destroyed after it: the directory outlives the session
    // object that uses it.
    ScratchDir dir;
    makeAreaBoard(dir.path);
    TmuxSession tmux(rezevoriBinary(), dir.path, env);
    ASSERT_TRUE(tmux.waitForText("Help On Keys!")) << tmux.screen();
    // 7, 9, 1, 3 and 5 are the digits xterm's description names as keys.
    for (const std::string number : {"37", "15", "9", "40"}) {
      tmux.bytes(keypad(number));
      // Digits being typed stand at the left of a field three wide, "[37 ]" or "[9  ]". From the
      // second number on, this also shows that typing replaces the old number and does not add to
      // it.
      ASSERT_TRUE(tmux.waitForText("[" + (number + "   ").substr(0, 3) + "]")) << number << "\n" << tmux.screen();
      tmux.bytes(keypad("\r"));
      ASSERT_TRUE(tmux.waitForText("File Area #" + number + " is A Cd-Rom Area! * Press A Key *"))
          << tmux.screen();
      tmux.type("x");
      // Back from the pass the number stands at the right, "[ 37]" or "[  9]". The different
      // padding tells the finished pass from the typing before it.
      ASSERT_TRUE(tmux.waitForText("[" + std::string(3 - number.size(), ' ') + number + "]")) << tmux.screen();
    }
    tmux.keys({"Escape"});
    ASSERT_TRUE(tmux.waitForExit()) << tmux.screen();
    EXPECT_EQ(tmux.exitStatus(), 0);
  }
}

TEST(EndToEndKeys, KeypadSignsAreTypedIntoTheDialog) {
  for (const auto& env : Terminals) {
    SCOPED_TRACE(describe(env));
    ScratchDir dir;
    TmuxSession tmux(rezevoriBinary() + " NEW.CFG c", dir.path, env);
    ASSERT_TRUE(tmux.waitForText("Enter Path to Qwfarea.dat")) << tmux.screen();
    // Every character keypad() knows apart from Enter. A digit taken as Home or PgUp would be
    // missing from the answer.
    tmux.bytes(keypad("0123456789.+-*/"));
    ASSERT_TRUE(tmux.waitForText("0123456789.+-*/")) << tmux.screen();
    tmux.bytes(keypad("\r"));  // the keypad's Enter ends the answer
    ASSERT_TRUE(tmux.waitForText("Enter Path to Qwfiles.<x>")) << tmux.screen();
    // Each call leaves out the leading blank, so the two strings need one between them. Sent
    // together, the digit and Enter arrive back to back.
    tmux.bytes(keypad("7") + " " + keypad("\r"));
    ASSERT_TRUE(tmux.waitForText("Include CD-ROM Areas? [Y/N]:")) << tmux.screen();
    tmux.type("N");
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.waitForExit()) << tmux.screen();
    EXPECT_EQ(tmux.exitStatus(), 0);
    EXPECT_EQ(readFile(dir.path + "/NEW.CFG"), "0123456789.+-*/\r\n7\r\nN\r\n");
  }
}

TEST(EndToEndKeys, HomeEndAndPagesInEveryForm) {
  const char* pageDown = "1b 5b 36 7e";
  for (const auto& env : Terminals) {
    SCOPED_TRACE(describe(env));
    ScratchDir dir;
    makeAreaBoard(dir.path);
    TmuxSession tmux(rezevoriBinary(), dir.path, env);
    ASSERT_TRUE(tmux.waitForText("Help On Keys!")) << tmux.screen();
    tmux.bytes(pageDown);  // the list appears on page 1
    ASSERT_TRUE(tmux.waitForText("Area 1 ")) << tmux.screen();
    // Home, not PgUp: page 1, not page 2.
    for (const char* home : {"1b 5b 31 7e", "1b 5b 37 7e", "1b 5b 48", "1b 4f 48"}) {
      SCOPED_TRACE(home);
      tmux.bytes(pageDown);
      ASSERT_TRUE(tmux.waitForText("Area 6 ")) << tmux.screen();
      // Two pages down are needed: from page 2, PgUp would reach page 1 just as Home does.
      tmux.bytes(pageDown);
      ASSERT_TRUE(tmux.waitForText("Area 11 ")) << tmux.screen();
      tmux.bytes(home);
      // The blank after the number matters: "Area 1" alone would match "Area 11", which is still
      // on the screen, and the wait would end before Home had worked.
      ASSERT_TRUE(tmux.waitForText("Area 1 ")) << tmux.screen();
      EXPECT_EQ(tmux.screen().find("Area 6 "), std::string::npos) << tmux.screen();
    }
    for (const char* end : {"1b 5b 34 7e", "1b 5b 38 7e", "1b 5b 46", "1b 4f 46"}) {
      SCOPED_TRACE(end);
      // Back to page 1 first. Otherwise "Area 42 " would still be there from the previous form,
      // and the wait would pass even if this one did nothing.
      tmux.bytes("1b 5b 48");
      ASSERT_TRUE(tmux.waitForText("Area 1 ")) << tmux.screen();
      tmux.bytes(end);
      ASSERT_TRUE(tmux.waitForText("Area 42 ")) << tmux.screen();
    }
    // PgUp from the last page
    tmux.bytes("1b 5b 35 7e");
    ASSERT_TRUE(tmux.waitForText("Area 36 ")) << tmux.screen();
    tmux.keys({"Escape"});
    ASSERT_TRUE(tmux.waitForExit()) << tmux.screen();
    EXPECT_EQ(tmux.exitStatus(), 0);
  }
}

TEST(EndToEndKeys, TwoEscsSentTogetherSkipTwoFiles) {
  ScratchDir dir;
  const std::string files = dir.path + "/FILES";
  fs::create_directories(files + "/stage");
  std::string listing;
  for (const std::string name : {"A", "B", "C"}) {
    // Each round overwrites the same member, so the three archives differ only in the name within
    // the description, which tells on the screen which file is in hand.
    writeFile(files + "/stage/FILE_ID.DIZ", "Description of " + name + "\r\n");
    ASSERT_EQ(std::system(("cd '" + files + "/stage' && zip -q ../" + name + ".ZIP FILE_ID.DIZ").c_str()), 0);
    listing += name + ".ZIP  1 2 3\r\n";
  }
  fs::remove_all(files + "/stage");
  writeFile(files + "/dozidod.avo", listing);
  writeFile(dir.path + "/QWFAREA.DAT", areaRecord("Three Files", "C:\\FILES\\"));
  writeFile(dir.path + "/REZEVORI.CFG", "C:\\QWFAREA.DAT\r\nC:\\DISPLAY\\\r\nY\r\n");
  TmuxSession tmux(rezevoriBinary(), dir.path, {"REZEVORI_DRIVES=C=" + dir.path});
  ASSERT_TRUE(tmux.waitForText("Help On Keys!")) << tmux.screen();
  tmux.type("1");
  tmux.keys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("Description of A")) << tmux.screen();
  tmux.bytes("1b 1b");  // Esc pressed twice, arriving in one read
  // One Esc would stop at B, and a pair read as a single unknown key would stay at A; only two
  // separate presses reach C.
  ASSERT_TRUE(tmux.waitForText("Description of C")) << tmux.screen();
  tmux.keys({"F10"});
  ASSERT_TRUE(tmux.waitForExit()) << tmux.screen();
  EXPECT_EQ(tmux.exitStatus(), 0);
  EXPECT_EQ(readFile(files + "/dozidod.avo"), listing) << "A and B skipped as they were, C kept by F10";
}
