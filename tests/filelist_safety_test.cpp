#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <set>
#include <thread>

#include "platform/signals.h"
#include "tests/filelist_board.h"

// The listing stays whole when a pass cannot finish: a stop signal in the
// middle of it, and a disk that fills up while the new listing is written.

namespace {
constexpr KeyCode LowerN = 0x316E, LowerY = 0x1579;

std::string comments(std::size_t bytes) {
  std::string out;
  for (int i = 0; out.size() < bytes; ++i) out += " comment line " + std::to_string(i) + " of the board's listing\r\n";
  return out;
}

std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}
}  // namespace

TEST(PassSafety, StopSignalInTheMiddleOfAPass) {
  // A hang-up (the terminal gone) is the common way a pass is cut short.
  for (int signal : {SIGHUP, SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    Board board;
    std::string before, after;
    for (int i = 0; i < 1000; ++i) before += "F" + std::to_string(i) + ".ZIP  1 2 3\r\n\x02" "f\r\n";
    for (int i = 0; i < 100000; ++i) after += "G" + std::to_string(i) + ".ZIP  1 2 3\r\n\x02" "g\r\n";
    after += " end of the listing\r\n";
    // Opening PIPE.ZIP for its facts waits for a writer: the test knows the
    // pass has come that far when its own open of the pipe succeeds.
    const std::string old = " top\r\n" + before + "PIPE.ZIP  1 2 3\r\n\x02p\r\n" + after;
    writeFile(board.listing(), old);
    ASSERT_EQ(mkfifo((board.files + "PIPE.ZIP").c_str(), 0600), 0);

    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      installStopSignals();
      scriptKeys({LowerY});
      int status = runPass();
      std::fflush(nullptr);
      _exit(status == 1 ? 0 : 10 + status);
    }
    int fd = -1;
    for (int waited = 0; waited < 20000 && fd < 0; ++waited) {
      fd = open((board.files + "PIPE.ZIP").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, signal);
    if (fd >= 0) close(fd);
    int raw = 0;
    waitpid(pid, &raw, 0);
    ASSERT_GE(fd, 0) << "the pass never reached PIPE.ZIP";
    ASSERT_TRUE(WIFEXITED(raw)) << "killed by the signal";
    EXPECT_EQ(WEXITSTATUS(raw), 0) << "the pass ends with status 1";

    EXPECT_EQ(readFile(board.backup()), old);
    std::string now = readFile(board.listing());
    ASSERT_EQ(now.substr(0, 6), " top\r\n");
    // Removed up to where the signal came, the rest exactly as it was.
    std::string rest = now.substr(6);
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest[0], 'G');
    EXPECT_LT(rest.size(), after.size() + 1);
    EXPECT_EQ(after.substr(after.size() - rest.size()), rest);
  }
}

TEST(PassSafety, DiskFullWhileWriting) {
  struct Case {
    const char* what;
    std::string old;
    std::vector<KeyCode> keys;
    int status;
    std::string row22, row23, closing;
  } cases[] = {
      {"fails in the middle", comments(300000), {}, -1, "Error Writing, Listing Left Unchanged:",
       "C:\\FILES\\dozidod.avo", ""},
      {"fails at the last flush", comments(20000) + "KEEP.TXT  1 2 3\r\n", {}, -1,
       "Error Writing, Listing Left Unchanged:", "C:\\FILES\\dozidod.avo", ""},
      {"fails while F10 completes the listing", "MISS.ZIP  1 2 3\r\n" + comments(300000), {LowerN, Key::F10}, 0,
       "MISS.ZIP NOT Found In Download Directory",
       "Press <ESC> to Remove, <F2> to Save, <F10> to Exit, <F3> auto remove",
       "Error Writing C:\\FILES\\dozidod.avo; the listing was left as it was."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.file("KEEP.TXT");
    writeFile(board.listing(), c.old);
    int result = inChild([&] {
      struct rlimit limit {16384, 16384};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 90;
      std::signal(SIGXFSZ, SIG_IGN);
      for (KeyCode k : c.keys) scriptKey(k);
      if (runPass() != c.status) return 1;
      if (messageRow(22) != c.row22 || messageRow(23) != c.row23) return 2;
      if (console.closingText != c.closing) return 3;
      return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(board.listing()), c.old) << "the listing is exactly as before";
    EXPECT_EQ(readFile(board.backup()), c.old);
    EXPECT_EQ(namesIn(board.files), (std::set<std::string>{"KEEP.TXT", "dozidod.avo", "qwfiles.bak"}));
  }
}
