#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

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
  // The lock beside the listing stays, as it must.
  for (auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename() != ".rezevori.lock") names.insert(e.path().filename().string());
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
    // SLOW.ZIP is there; the unzip on PATH marks that the pass has come that
    // far and takes its time, so the signal arrives while the pass runs. It
    // leaves no description, and the entry is kept as it was.
    const std::string slowEntry = "SLOW.ZIP  1 2 3\r\n\x02p\r\n";
    const std::string old = " top\r\n" + before + slowEntry + after;
    writeFile(board.listing(), old);
    board.file("SLOW.ZIP", "PK");
    const std::string bin = board.dir.path + "/bin", marker = board.dir.path + "/unzip-started";
    const std::string sleepers = board.dir.path + "/sleepers";
    std::filesystem::create_directory(bin);
    // Its sleep is noted before the mark, so that the check below knows it.
    writeFile(bin + "/unzip", "#!/bin/sh\n[ -e '" + marker + "' ] && exit 0\nsleep 10 & echo $! >> '" + sleepers +
                                  "'\n: > '" + marker + "'\nwait\n");
    ASSERT_EQ(chmod((bin + "/unzip").c_str(), 0755), 0);

    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      setenv("PATH", (bin + ":" + getenv("PATH")).c_str(), 1);
      installStopSignals();
      scriptKeys({LowerY});
      int status = runPass();
      std::fflush(nullptr);
      _exit(status == 1 ? 0 : 10 + status);
    }
    bool started = false;
    for (int waited = 0; waited < 20000 && !started; ++waited) {
      started = fileExists(marker);
      if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, signal);
    int raw = 0;
    waitpid(pid, &raw, 0);
    ASSERT_TRUE(started) << "the pass never reached SLOW.ZIP";
    ASSERT_TRUE(WIFEXITED(raw)) << "killed by the signal";
    EXPECT_EQ(WEXITSTATUS(raw), 0) << "the pass ends with status 1";
    EXPECT_TRUE(processesEnded(sleepers, "sleep")) << "what the unpacker started died with it";

    EXPECT_EQ(readFile(board.backup()), old);
    // Removed up to where the signal came, the rest exactly as it was.
    EXPECT_EQ(readFile(board.listing()), " top\r\n" + slowEntry + after);
  }
}

TEST(PassSafety, FifoEntryCountsAsMissing) {
  // A listed name that is a FIFO, a socket or a directory is no file: it is
  // never opened (a FIFO would hold the pass until a writer came) and its
  // entry goes as a missing file's does.
  Board board;
  ASSERT_EQ(mkfifo((board.files + "PIPE.ZIP").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((board.files + "pipe2.zip").c_str(), 0600), 0);  // found without regard to case
  std::filesystem::create_directory(board.files + "DIR.ZIP");
  {
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::string path = board.files + "SOCKET.ZIP";
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<struct sockaddr*>(&address), sizeof address), 0);
    close(sock);
  }
  ASSERT_EQ(symlink("PIPE.ZIP", (board.files + "LINK.ZIP").c_str()), 0);
  board.file("KEEP.TXT");
  const std::string old = "PIPE.ZIP  1 2 3\r\nPIPE2.ZIP  1 2 3\r\nDIR.ZIP  1 2 3\r\nSOCKET.ZIP  1 2 3\r\n"
                          "LINK.ZIP  1 2 3\r\nKEEP.TXT  4 5 6\r\n";
  writeFile(board.listing(), old);
  int result = inChild([&] {
    alarm(10);  // a pass held in open() fails the test instead of hanging it
    scriptKeys({LowerY});
    if (runPass() != -1) return 1;
    return messageRow(22) == "No More Files Found In File Area #7" ? 0 : 2;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(readFile(board.listing()), "KEEP.TXT  4 5 6\r\n");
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
    writeFile(board.backup(), "older backup\r\n");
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
    EXPECT_EQ(readFile(board.backup()), "older backup\r\n") << "the old backup is as it was";
    EXPECT_EQ(namesIn(board.files), (std::set<std::string>{"KEEP.TXT", "dozidod.avo", "qwfiles.bak"}));
  }
}
