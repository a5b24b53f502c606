// SPDX-License-Identifier: MIT
// Signals while the program works: SIGTERM and SIGHUP give the terminal
// back and keep what was printed; SIGWINCH changes only the picture.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <thread>

#include "e2e/terminal_session.hpp"
#include "support/first_menu.hpp"

namespace e2e {
namespace {

using testing_support::kMenuPrompt;

// The bytes of one job printing 255 W's and the final blank, centred at 80.
std::size_t longest_job_bytes() { return 24u * (35 * 11 + 21) + 6; }

class EndDuringWork : public ::testing::TestWithParam<int> {};

TEST_P(EndDuringWork, DuringALineEntry) {
  TerminalSession t;
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
  t.send("4abc");
  ASSERT_TRUE(t.wait_for_text("What is the message : abc"));
  EXPECT_FALSE(t.line_modes());
  t.signal(GetParam());
  EXPECT_EQ(t.wait_exit(), 128 + GetParam());
  EXPECT_TRUE(t.line_modes()) << "canonical input and echo are back";
  EXPECT_TRUE(t.cursor_visible());
  EXPECT_TRUE(t.screen_contains("What is the message : abc")) << "the last screen stays visible";
}

// The program with its standard input on `input` and its output into
// out.txt in `dir`. A test that fails early leaves no program behind.
class RedirectedRun {
 public:
  RedirectedRun(const std::string& dir, int input) {
    pid_ = fork();
    if (pid_ == 0) {
      const std::string out = dir + "/out.txt";
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (chdir(dir.c_str()) != 0 || fd < 0) _exit(126);
      dup2(input, 0);
      dup2(fd, 1);
      execl(program_under_test(), "vellomar", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~RedirectedRun() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  RedirectedRun(const RedirectedRun&) = delete;
  RedirectedRun& operator=(const RedirectedRun&) = delete;

  void signal(int sig) const { kill(pid_, sig); }
  // The exit status, or -1 when the program is still running after 5 s.
  int wait_status() {
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
};

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Feeds a pipe with the head once, then the tail again and again, until
// the reader goes away.
class EndlessInput {
 public:
  EndlessInput(std::string head, std::string tail) {
    if (pipe(fds_) != 0) throw std::runtime_error("pipe failed");
    writer_ = std::thread([this, head = std::move(head), tail = std::move(tail)] {
      if (!write_all(head)) return;
      std::string block;
      while (block.size() < 65536) block += tail;
      while (write_all(block)) {
      }
    });
  }
  ~EndlessInput() {
    close_reading_end();
    writer_.join();
    ::close(fds_[1]);
  }
  EndlessInput(const EndlessInput&) = delete;
  EndlessInput& operator=(const EndlessInput&) = delete;

  int reading_end() const { return fds_[0]; }
  void close_reading_end() {
    if (fds_[0] >= 0) ::close(fds_[0]);
    fds_[0] = -1;
  }

 private:
  bool write_all(const std::string& bytes) const {
    // MSG-less pipes: a reader that went away is EPIPE, with SIGPIPE ignored.
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fds_[1], bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  int fds_[2] = {-1, -1};
  std::thread writer_;
};

// Input that keeps arriving must not keep the program from acting on a
// request to end: it ends at the next key, the job under way written out.
TEST_P(EndDuringWork, WhileInputKeepsArriving) {
  std::signal(SIGPIPE, SIG_IGN);
  const struct {
    const char* name;
    std::string head, tail;
  } inputs[] = {
      {"menu keys without end (yes 1)", "", "1\n"},
      {"print jobs without end", "4" + std::string(255, 'W') + "\n", "5"},
  };
  for (const auto& input : inputs) {
    const testing_support::TempDir dir;
    EndlessInput feed(input.head, input.tail);
    RedirectedRun run(dir.path(), feed.reading_end());
    feed.close_reading_end();
    // Let it work for a while: the menu is drawn again and again.
    ASSERT_TRUE(e2e::wait_until_file([&] { return count(read_file(dir / "out.txt"), testing_support::kTitle) > 40; }))
        << input.name;
    const auto asked = std::chrono::steady_clock::now();
    run.signal(GetParam());
    EXPECT_EQ(run.wait_status(), 128 + GetParam()) << input.name;
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1)) << input.name;
    if (!input.head.empty()) {
      const std::string printed = read_file(dir / "LPT1.DOS");
      EXPECT_EQ(printed.size(), longest_job_bytes()) << "the job under way was finished and written out";
      EXPECT_EQ(printed.substr(printed.size() - 6), " \r\n \r\n");
    }
  }
}

TEST_P(EndDuringWork, WhileReadingAnEndlessDevice) {
  const testing_support::TempDir dir;
  const int zero = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(zero, 0);
  RedirectedRun run(dir.path(), zero);
  ::close(zero);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto asked = std::chrono::steady_clock::now();
  run.signal(GetParam());
  EXPECT_EQ(run.wait_status(), 128 + GetParam());
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
}

TEST_P(EndDuringWork, WhileAPrinterKeepsRefusing) {
  const testing_support::TempDir temp;
  const std::string& dir = temp.path();
  const std::string fifo = dir + "/LPT1.DOS";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A spooler that holds the FIFO open and never reads: the job waits for
  // room, up to the printer time-out.
  const int stuck = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(stuck, 0);
  fcntl(stuck, F_SETPIPE_SZ, 4096);
  {
    SessionOptions options;
    options.directory = dir;
    TerminalSession t(options);
    ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
    t.send("4" + std::string(255, 'W') + "\r");
    ASSERT_TRUE(t.wait_until([&] { return t.row(12) == std::string(80, 'W'); }));
    t.send("5");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_FALSE(t.exited());
    const auto start = std::chrono::steady_clock::now();
    t.signal(GetParam());
    EXPECT_EQ(t.wait_exit(5s), 128 + GetParam());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "not kept waiting for the printer";
    EXPECT_TRUE(t.line_modes());
  }
  ::close(stuck);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndDuringWork, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGHUP"; });

TEST(ResizeDuringWork, LineEntryGoesOnUnchanged) {
  TerminalSession t;
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
  t.send("4abc");
  ASSERT_TRUE(t.wait_for_text("What is the message : abc"));
  t.resize(30, 100);
  t.signal(SIGWINCH);
  t.settle();
  t.signal(SIGWINCH);
  t.resize(25, 80);
  t.signal(SIGWINCH);
  t.send("\x1b[Dx\r");
  ASSERT_TRUE(t.wait_until([&] { return t.row(11) == "     <4> Message    = ABX"; })) << t.screen_text();
  EXPECT_EQ(t.row(2), testing_support::kTitle);
  t.send("6");
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(ResizeDuringWork, PrintJobsGoOnUnchanged) {
  TerminalSession t;
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
  t.send("4" + std::string(255, 'W') + "\r");
  ASSERT_TRUE(t.wait_until([&] { return t.row(12) == std::string(80, 'W'); }));
  t.send(std::string(200, '5'));
  for (int i = 0; i < 20; ++i) {
    t.signal(SIGWINCH);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  t.send("1");
  ASSERT_TRUE(t.wait_until([&] { return t.row(8) == "     <1> Centered   = No"; }, 20s)) << t.screen_text();
  t.send("6");
  EXPECT_EQ(t.wait_exit(), 0);
  const std::string printed = read_file(t.directory() + "/LPT1.DOS");
  EXPECT_EQ(printed.size(), longest_job_bytes());
}

}  // namespace
}  // namespace e2e
