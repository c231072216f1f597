/*
 * Drives --edit inside a tmux session and checks it from two sides: the text on the screen while
 * the editor is open, and the listing's bytes once the program has ended. The tests that edit wait
 * for the old words before their first key, because the program draws in its own time. The listing
 * is read back after waitForExit, so a write still under way can't be mistaken for the result.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/single_board.h"

// --edit in a terminal of 80x25: the editor opens on the one entry with the
// words the listing holds, also for a file whose archive has no description
// file; F2 writes the entry, Esc leaves the listing as it was.

namespace {
// Twelve columns of name, nine of size, two blanks, an eight-character date and two blanks put the
// description at offset 33.
std::string line(const char* name, const char* size, const std::string& text) {
  char fixed[64];
  std::snprintf(fixed, sizeof fixed, "%-12s%9s  %s  ", name, size, "03-15-94");
  return fixed + text + "\r\n";
}

void editBoard(SingleBoard& board) {
  board.file(board.games("PLAIN.ZIP"), "not an archive with a description");
  board.file(board.games("OTHER.ZIP"), "other");
  // PLAIN.ZIP is listed with 34 bytes but holds 33, so a changed size proves it was measured
  // again. The board's own lines sit on a continuation line, marked by the \x02 it starts with.
  writeFile(board.games("dozidod.avo"), line("OTHER.ZIP", "0,005", "Other file") +
                                             line("PLAIN.ZIP", "0,034", "Old words\x02second line") +
                                             "\x02Uploaded By: Joe\x02 3 times downloaded\r\n");
}

std::string editCommand(const std::string& arguments) { return shq(rezevoriBinary()) + " --edit " + arguments; }
}  // namespace

TEST(SingleFileEditEndToEnd, AFileWithoutADescriptionFileDescribedOnTheScreen) {
  SingleBoard board;
  editBoard(board);
  TmuxSession tmux(editCommand("1 plain.zip"), board.root, {"REZEVORI_DRIVES=C=" + board.root});
  ASSERT_TRUE(tmux.waitForText("Old words")) << tmux.screen();
  std::string screen = tmux.screen();
  EXPECT_NE(screen.find("second line"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Uploaded By"), std::string::npos) << "the board's lines are carried over, not edited";
  EXPECT_NE(screen.find("PLAIN.ZIP"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Games"), std::string::npos) << "the area as the pass's editor shows it";
  // F3 shows the same words joined.
  tmux.keys({"F3"});
  ASSERT_TRUE(tmux.waitForText("Old words second line")) << tmux.screen();
  tmux.keys({"F3"});
  ASSERT_TRUE(tmux.waitForText("Old words ")) << tmux.screen();
  // The description has two lines, so two steps down from the first reach the empty third.
  tmux.keys({"Down", "Down"});
  tmux.type("Typed on the screen");
  ASSERT_TRUE(tmux.waitForText("Typed on the screen")) << tmux.screen();
  tmux.keys({"F2"});
  ASSERT_TRUE(tmux.waitForExit()) << tmux.screen();
  EXPECT_EQ(tmux.exitStatus(), 0) << tmux.screen();
  // The continuation line is folded into the entry: edited lines first, then the board's two, all
  // parted by \x02.
  EXPECT_EQ(readFile(board.games("dozidod.avo")),
            line("OTHER.ZIP", "0,005", "Other file") +
                line("PLAIN.ZIP", "0,033",  // the file's own size now
                     "Old words\x02second line\x02Typed on the screen\x02Uploaded By: Joe\x02 3 times downloaded"));
  EXPECT_NE(tmux.screen().find("PLAIN.ZIP: described"), std::string::npos) << tmux.screen();
}

TEST(SingleFileEditEndToEnd, EscLeavesTheListingAsItWas) {
  SingleBoard board;
  editBoard(board);
  std::string before = readFile(board.games("dozidod.avo"));
  TmuxSession tmux(editCommand("1 PLAIN.ZIP"), board.root, {"REZEVORI_DRIVES=C=" + board.root});
  ASSERT_TRUE(tmux.waitForText("Old words")) << tmux.screen();
  // Without a change in the text, an untouched listing would prove nothing about Escape.
  tmux.type("x");
  tmux.keys({"Escape"});
  ASSERT_TRUE(tmux.waitForExit()) << tmux.screen();
  EXPECT_EQ(tmux.exitStatus(), 0);
  EXPECT_EQ(readFile(board.games("dozidod.avo")), before);
}

TEST(SingleFileEditEndToEnd, AnAreaTheBoardLacksIsSaidAfterTheScreen) {
  SingleBoard board;
  editBoard(board);
  TmuxSession tmux(editCommand("9 PLAIN.ZIP"), board.root, {"REZEVORI_DRIVES=C=" + board.root});
  // No key is sent here: the program has to end by itself.
  ASSERT_TRUE(tmux.waitForExit()) << tmux.screen();
  EXPECT_EQ(tmux.exitStatus(), 2);
  EXPECT_NE(tmux.screen().find("area 9 does not exist: the board has 3 areas"), std::string::npos) << tmux.screen();
}
