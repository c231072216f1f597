#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "platform/cp437.h"
#include "platform/dosfs.h"
#include "platform/keymap.h"
#include "platform/spawn.h"
#include "tests/test_support.h"

TEST(KeyDecoding, BytesAndNamedKeys) {
  struct Case {
    uint8_t byte;
    KeyCode code;
  } bytes[] = {{'1', 0x0231}, {'0', 0x0B30}, {'a', 0x1E61}, {'A', 0x1E41}, {' ', 0x3920},
               {'z', 0x2C7A}, {'/', 0x352F}, {'?', 0x353F}, {'\\', 0x2B5C}, {'~', 0x297E},
               {0x1B, Key::Esc}, {0x0D, Key::Enter}, {0x7F, Key::Backspace}, {0x08, Key::CtrlH},
               {0x01, 0x1E01}, {0x09, Key::Tab}, {0x0A, 0x240A}, {0x84, 0x0084}};
  for (auto c : bytes) EXPECT_EQ(keyCodeForByte(c.byte, false), c.code) << int(c.byte);
  EXPECT_EQ(keyCodeForByte(0x08, true), Key::Backspace);

  struct Named {
    NamedKey key;
    KeyCode code;
  } named[] = {{NamedKey::F1, 0x3B00}, {NamedKey::F2, 0x3C00}, {NamedKey::F3, 0x3D00}, {NamedKey::F6, 0x4000},
               {NamedKey::F10, 0x4400}, {NamedKey::Home, 0x4700}, {NamedKey::Up, 0x4800},
               {NamedKey::PgUp, 0x4900}, {NamedKey::Left, 0x4B00}, {NamedKey::Right, 0x4D00},
               {NamedKey::End, 0x4F00}, {NamedKey::Down, 0x5000}, {NamedKey::PgDn, 0x5100},
               {NamedKey::Backspace, 0x0E08}, {NamedKey::Enter, 0x1C0D}};
  for (auto n : named) EXPECT_EQ(keyCodeForNamed(n.key), n.code);
}

TEST(KeyDecoding, EscapeSequences) {
  // The bytes after an ESC: how many belong to its sequence (-1: not yet
  // complete), and the key the sequence stands for.
  struct Case {
    std::string afterEsc;
    int length;
    KeyCode key;
  } cases[] = {
      {"", -1, Key::Esc},  // nothing more came: a lone Esc
      {"\x1B", 0, Key::Esc},  // two Escs sent together: the first is a key by itself
      {"\x1B[A", 0, Key::Esc},
      // the keypad in application mode with Num Lock on: the digits and signs it types
      {"Op", 2, 0x5230}, {"Oq", 2, 0x4F31}, {"Or", 2, 0x5032}, {"Os", 2, 0x5133}, {"Ot", 2, 0x4B34},
      {"Ou", 2, 0x4C35}, {"Ov", 2, 0x4D36}, {"Ow", 2, 0x4737}, {"Ox", 2, 0x4838}, {"Oy", 2, 0x4939},
      {"OM", 2, Key::Enter}, {"Ok", 2, 0x4E2B}, {"Om", 2, 0x4A2D}, {"Oj", 2, 0x372A}, {"Oo", 2, 0x352F},
      {"On", 2, 0x532E},
      {"OqOr", 2, 0x4F31},  // the next key follows at once
      // the keypad with Num Lock off and the cursor pad, as terminals send them
      {"[H", 2, Key::Home}, {"OH", 2, Key::Home}, {"[1~", 3, Key::Home}, {"[7~", 3, Key::Home},
      {"[F", 2, Key::End}, {"OF", 2, Key::End}, {"[4~", 3, Key::End}, {"[8~", 3, Key::End},
      {"[5~", 3, Key::PgUp}, {"[6~", 3, Key::PgDn}, {"OA", 2, Key::Up}, {"[A", 2, Key::Up},
      {"OB", 2, Key::Down}, {"OC", 2, Key::Right}, {"[D", 2, Key::Left}, {"OE", 2, Key::Center},
      {"[2~", 3, Key::Insert}, {"[3~", 3, Key::Delete},
      {"OP", 2, Key::F1}, {"[[A", 3, Key::F1}, {"[[E", 3, Key::F5}, {"[15~", 4, Key::F5},
      {"[21~", 4, Key::F10}, {"[24~", 4, Key::F12},
      // taken whole and dropped: not a lone Esc, nor the key without its modifier
      {"[1;5A", 5, Key::None}, {"[24;2~", 6, Key::None}, {"a", 1, Key::None}, {"O5P", 3, Key::None},
      {"[" + std::string(40, '1'), 32, Key::None},
      {"[\x1B", 1, Key::None},  // an ESC cuts a sequence short and begins the next key
      // incomplete
      {"[", -1, Key::None}, {"O", -1, Key::None}, {"[1;5", -1, Key::None}, {"[[", -1, Key::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.afterEsc);
    EXPECT_EQ(escapeSequenceLength(c.afterEsc), c.length);
    std::size_t whole = c.length < 0 ? c.afterEsc.size() : static_cast<std::size_t>(c.length);
    EXPECT_EQ(keyCodeForSequence(std::string_view(c.afterEsc).substr(0, whole)), c.key);
  }

  // The terminal description must not claim these for other keys.
  std::vector<std::string> keypad = keypadSequences();
  for (const char* claimed : {"\033Ow", "\033Oy", "\033Oq", "\033Os", "\033Ou", "\033OM", "\033Op"})
    EXPECT_NE(std::find(keypad.begin(), keypad.end(), claimed), keypad.end()) << claimed + 1;
  EXPECT_EQ(keypad.size(), 16u);
}

TEST(CodePage437, GlyphsBothWays) {
  EXPECT_EQ(cp437ToUnicode(24), U'\u2191');
  EXPECT_EQ(cp437ToUnicode(27), U'\u2190');
  EXPECT_EQ(cp437ToUnicode(30), U'\u25B2');
  EXPECT_EQ(cp437ToUnicode(0xFE), U'\u25A0');
  EXPECT_EQ(cp437ToUnicode(0xC4), U'\u2500');
  EXPECT_EQ(cp437ToUnicode('A'), U'A');
  for (int b = 1; b < 256; ++b) EXPECT_EQ(unicodeToCp437(cp437ToUnicode(static_cast<uint8_t>(b))), b) << b;
  EXPECT_EQ(unicodeToCp437(U'\u4E00'), -1);
}

TEST(DosNames, CaseDrivesAndSpelling) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.path + "/bbs/Files/Games");
  writeFile(dir.path + "/bbs/Files/Games/game.zip", "x");
  writeFile(dir.path + "/bbs/Files/Games/GAME.ZIP", "y");
  writeFile(dir.path + "/bbs/Files/Games/Doom.Zip", "z");
  setenv("REZEVORI_DRIVES", ("D=/nowhere;C=" + dir.path + "/bbs").c_str(), 1);

  EXPECT_EQ(hostPath("C:\\FILES\\GAMES\\GAME.ZIP"), dir.path + "/bbs/Files/Games/GAME.ZIP");  // exact wins
  EXPECT_EQ(hostPath("c:\\files\\games\\doom.zip"), dir.path + "/bbs/Files/Games/Doom.Zip");
  EXPECT_EQ(hostPath("C:/FILES/GAMES/GAME.Zip"), dir.path + "/bbs/Files/Games/GAME.ZIP");  // first in byte order
  EXPECT_EQ(hostPath("C:\\FILES\\GAMES\\"), dir.path + "/bbs/Files/Games/");
  EXPECT_EQ(hostPath("E:\\X"), "");  // unmapped drive
  EXPECT_EQ(hostPath(dir.path + "/BBS/files/games/DOOM.ZIP"), dir.path + "/bbs/Files/Games/Doom.Zip");
  EXPECT_EQ(hostPath("bbs\\FILES\\new.txt"), "bbs/Files/new.txt");

  EXPECT_TRUE(isPlainFile("C:\\FILES\\GAMES\\DOOM.ZIP"));
  EXPECT_FALSE(isPlainFile("C:\\FILES\\GAMES"));
  EXPECT_FALSE(isPlainFile("E:\\GAME.ZIP"));
  writeFile(dir.path + "/bbs/Files/.hidden", "h");
  EXPECT_FALSE(isPlainFile("C:\\FILES\\.HIDDEN"));
  symlink("Doom.Zip", (dir.path + "/bbs/Files/Games/link.zip").c_str());
  EXPECT_TRUE(isPlainFile("C:\\FILES\\GAMES\\LINK.ZIP"));
  EXPECT_FALSE(isRegularNoLink(dir.path + "/bbs/Files/Games/link.zip"));
  EXPECT_TRUE(isRegularNoLink(dir.path + "/bbs/Files/Games/Doom.Zip"));

  // Re-created under an existing name: the spelling on the disk stays.
  FILE* f = dosCreate("C:\\FILES\\GAMES\\DOOM.ZIP");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(fileExists(dir.path + "/bbs/Files/Games/Doom.Zip"));
  EXPECT_FALSE(fileExists(dir.path + "/bbs/Files/Games/DOOM.ZIP"));
  EXPECT_EQ(readFile(dir.path + "/bbs/Files/Games/Doom.Zip"), "");
  // A new file takes the name as the program spells it; the cache sees it.
  f = dosCreate("C:\\FILES\\GAMES\\NEW.TXT");
  std::fclose(f);
  EXPECT_TRUE(isPlainFile("c:\\files\\games\\new.txt"));
  EXPECT_TRUE(dosRename("C:\\FILES\\GAMES\\new.txt", "C:\\FILES\\GAMES\\Other.txt"));
  EXPECT_TRUE(isPlainFile("C:\\FILES\\GAMES\\OTHER.TXT"));
  EXPECT_FALSE(isPlainFile("C:\\FILES\\GAMES\\NEW.TXT"));
  EXPECT_TRUE(dosDelete("c:\\files\\games\\other.TXT"));
  EXPECT_FALSE(fileExists(dir.path + "/bbs/Files/Games/Other.txt"));
  unsetenv("REZEVORI_DRIVES");
}

namespace {
// Runs `look` while no descriptor is free: every open fails for want of one.
template <typename Look>
void withNoFreeDescriptor(Look look) {
  struct rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  int lowest = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lowest, 0);
  close(lowest);
  struct rlimit none = limit;
  none.rlim_cur = static_cast<rlim_t>(lowest);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  look();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
}
}  // namespace

TEST(DosNames, ADirectoryThatCouldNotBeReadIsReadAtTheNextLook) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.path + "/bbs/Files");
  writeFile(dir.path + "/bbs/Files/Doom.Zip", "z");
  setenv("REZEVORI_DRIVES", ("C=" + dir.path + "/bbs").c_str(), 1);
  forgetDirectories();
  clearStartShortage();
  std::string starved;
  int shortage = 0;
  withNoFreeDescriptor([&] {
    starved = hostPath("C:\\FILES\\DOOM.ZIP");
    shortage = lastStartShortage();
  });
  EXPECT_EQ(starved, dir.path + "/bbs/FILES/DOOM.ZIP");  // no spelling could be looked up
  EXPECT_EQ(shortage, EMFILE) << "the shortage is told to whoever tries again";
  // The failed read was not kept as a directory without names.
  EXPECT_EQ(hostPath("C:\\FILES\\DOOM.ZIP"), dir.path + "/bbs/Files/Doom.Zip");
  clearStartShortage();
}

TEST(DosNames, AListedFileThatCouldNotBeLookedUpIsNotMissing) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.path + "/bbs/Files");
  writeFile(dir.path + "/bbs/Files/Doom.Zip", "z");
  setenv("REZEVORI_DRIVES", ("C=" + dir.path + "/bbs").c_str(), 1);
  forgetDirectories();
  ListedFile starved, gone;
  withNoFreeDescriptor([&] {
    starved = lookUpListedFile("C:\\FILES\\DOOM.ZIP");
    gone = lookUpListedFile("C:\\FILES\\GONE.ZIP");
  });
  EXPECT_FALSE(starved.plain);
  EXPECT_TRUE(starved.unknown) << "taken for a missing file";
  EXPECT_TRUE(gone.unknown) << "nothing is known of any name then";
  ListedFile found = lookUpListedFile("C:\\FILES\\DOOM.ZIP");
  EXPECT_TRUE(found.plain);
  EXPECT_FALSE(found.unknown);
  ListedFile missing = lookUpListedFile("C:\\FILES\\GONE.ZIP");
  EXPECT_FALSE(missing.plain);
  EXPECT_FALSE(missing.unknown);
  clearStartShortage();
}

TEST(DosNames, ListedFileInOneLook) {
  ScratchDir dir;
  const std::string games = dir.path + "/bbs/Files/Games/";
  std::filesystem::create_directories(games + "Sub");
  writeFile(games + "game.zip", "1");
  writeFile(games + "GAME.ZIP", "22");
  writeFile(games + "Doom.Zip", "333");
  writeFile(games + ".hidden", "h");
  writeFile(games + "Sub/inner.txt", "4444");
  ASSERT_EQ(mkfifo((games + "pipe.zip").c_str(), 0600), 0);
  ASSERT_EQ(symlink("Doom.Zip", (games + "link.zip").c_str()), 0);
  ASSERT_EQ(symlink("nowhere.zip", (games + "dangling.zip").c_str()), 0);
  ASSERT_EQ(symlink("Sub", (games + "dirlink.zip").c_str()), 0);
  setenv("REZEVORI_DRIVES", ("C=" + dir.path + "/bbs").c_str(), 1);
  forgetDirectories();

  struct Case {
    const char* dosName;
    long long length;  // -1: not a plain file
  } cases[] = {
      {"C:\\FILES\\GAMES\\GAME.ZIP", 2},       // the exact spelling wins
      {"C:\\FILES\\GAMES\\game.zip", 1},
      {"C:\\FILES\\GAMES\\Game.Zip", 2},       // else the first in byte order
      {"C:\\FILES\\GAMES\\DOOM.ZIP", 3},
      {"c:/files/games/doom.zip", 3},
      {"C:\\FILES\\GAMES\\LINK.ZIP", 3},       // a link to a file is that file
      {"C:\\FILES\\GAMES\\SUB\\INNER.TXT", 4},  // a directory in the listed name
      {"C:\\FILES\\GAMES\\.HIDDEN", -1},
      {"C:\\FILES\\GAMES\\PIPE.ZIP", -1},
      {"C:\\FILES\\GAMES\\SUB", -1},
      {"C:\\FILES\\GAMES\\DIRLINK.ZIP", -1},
      {"C:\\FILES\\GAMES\\DANGLING.ZIP", -1},
      {"C:\\FILES\\GAMES\\NONE.ZIP", -1},
      {"C:\\FILES\\GAMES\\", -1},
      {"C:\\NOWHERE\\GAME.ZIP", -1},
      {"E:\\GAME.ZIP", -1},  // unmapped drive
  };
  for (int round = 0; round < 2; ++round)  // names read, then names kept
    for (const auto& c : cases) {
      SCOPED_TRACE(c.dosName);
      ListedFile file = lookUpListedFile(c.dosName);
      EXPECT_EQ(file.plain, c.length >= 0);
      if (c.length >= 0) {
        EXPECT_EQ(file.length, c.length);
      }
      EXPECT_EQ(file.plain, isPlainFile(c.dosName)) << "the same answer as isPlainFile";
    }

  // The names kept follow the directory: what came or went since is seen at
  // once under its exact name, under another spelling once the clock has
  // moved on from the change.
  writeFile(games + "NEW.ZIP", "55555");
  EXPECT_EQ(lookUpListedFile("C:\\FILES\\GAMES\\NEW.ZIP").length, 5);
  ASSERT_EQ(unlink((games + "Doom.Zip").c_str()), 0);
  EXPECT_FALSE(lookUpListedFile("C:\\FILES\\GAMES\\DOOM.ZIP").plain);
  EXPECT_FALSE(lookUpListedFile("C:\\FILES\\GAMES\\LINK.ZIP").plain);
  writeFile(games + "later.zip", "666666");
  writeFile(games + "game.zip", "7777777");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(lookUpListedFile("C:\\FILES\\GAMES\\LATER.ZIP").length, 6);
  EXPECT_EQ(lookUpListedFile("C:\\FILES\\GAMES\\game.zip").length, 7);
  ASSERT_EQ(unlink((games + "GAME.ZIP").c_str()), 0);
  EXPECT_EQ(lookUpListedFile("C:\\FILES\\GAMES\\GAME.ZIP").length, 7) << "the other spelling is left";
  forgetDirectories();
  unsetenv("REZEVORI_DRIVES");
}

// Names the program made itself join the table without a read; a name the
// table lacks is looked for again even when someone else's change hid
// behind the program's own, and a spelling renamed since is found.
TEST(DosNames, OwnNamesJoinTheTable) {
  ScratchDir dir;
  const std::string files = dir.path + "/FILES";
  std::filesystem::create_directories(files);
  writeFile(files + "/game.zip", "1");
  writeFile(files + "/doz.avo.123.tmp", "t");
  setenv("REZEVORI_DRIVES", ("C=" + dir.path).c_str(), 1);
  forgetDirectories();
  EXPECT_EQ(lookUpListedFile("C:\\FILES\\GAME.ZIP").length, 1);
  writeFile(files + "/OWN.BAK", "22");
  noteOwnName(files + "/OWN.BAK");
  EXPECT_EQ(namesBeginningWith(files, "OWN"), std::vector<std::string>{"OWN.BAK"});
  EXPECT_EQ(namesBeginningWith(files, "doz.avo."), std::vector<std::string>{"doz.avo.123.tmp"});
  EXPECT_EQ(lookUpListedFile("C:\\FILES\\own.bak").length, 2);
  // another's upload, the directory's time put back to what the program took
  struct stat before {};
  ASSERT_EQ(stat(files.c_str(), &before), 0);
  writeFile(files + "/upload.zip", "333");
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, files.c_str(), times, 0), 0);
  EXPECT_EQ(lookUpListedFile("C:\\FILES\\UPLOAD.ZIP").length, 3);
  // renamed to another letter case at once after a look
  EXPECT_EQ(lookUpListedFile("C:\\FILES\\GAME.ZIP").length, 1);
  std::filesystem::rename(files + "/game.zip", files + "/Game.Zip");
  EXPECT_EQ(lookUpListedFile("C:\\FILES\\GAME.ZIP").length, 1);
  std::filesystem::rename(files + "/Game.Zip", files + "/GAME.ZIP");
  EXPECT_EQ(lookUpListedFile("C:\\FILES\\game.zip").length, 1);
  forgetDirectories();
  unsetenv("REZEVORI_DRIVES");
}

TEST(DosNames, FatDateStampFromLocalTime) {
  // FAT stores the year as 1980 + 7 bits: 1980..2107, in local time.
  struct Case {
    const char* zone;
    long long unixTime;
    bool readable;
    uint16_t stamp;
  } cases[] = {
      {"UTC", 994204800, true, 21 << 9 | 7 << 5 | 4},        // 2001-07-04
      {"UTC", 315532800, true, 0 << 9 | 1 << 5 | 1},         // 1980-01-01
      {"UTC", 315532799, false, 0},                          // 1979-12-31 23:59:59
      {"UTC", 0, false, 0},                                  // 1970
      {"UTC", 4306003200LL, true, 126 << 9 | 6 << 5 | 15},   // 2106-06-15
      {"UTC", 4354819199LL, true, 127 << 9 | 12 << 5 | 31},  // 2107-12-31 23:59:59
      {"UTC", 4354819200LL, false, 0},                       // 2108-01-01
      {"EST5", 4354819200LL, true, 127 << 9 | 12 << 5 | 31},  // still 2107 five hours west
      {"EST5", 315532800LL, false, 0},                       // still 1979 there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.unixTime));
    setenv("TZ", c.zone, 1);
    tzset();
    uint16_t stamp = 0;
    EXPECT_EQ(fatDateFromTime(c.unixTime, stamp), c.readable);
    if (c.readable) {
      EXPECT_EQ(stamp, c.stamp);
    }
  }
  unsetenv("TZ");
  tzset();
}
