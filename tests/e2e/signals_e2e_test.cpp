// Signals while the program works: SIGTERM and SIGHUP give the terminal
// back and keep what was printed; SIGWINCH changes only the picture.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "e2e/terminal_session.hpp"

namespace e2e {
namespace {

constexpr const char* kPrompt = "Press key corresponding to function...";

// The bytes of one job printing 255 W's and the final blank, centred at 80.
std::size_t longest_job_bytes() { return 24u * (35 * 11 + 21) + 6; }

class EndDuringWork : public ::testing::TestWithParam<int> {};

TEST_P(EndDuringWork, DuringALineEntry) {
  TerminalSession t;
  ASSERT_TRUE(t.wait_for_text(kPrompt));
  t.send("4abc");
  ASSERT_TRUE(t.wait_for_text("What is the message : abc"));
  EXPECT_FALSE(t.line_modes());
  t.signal(GetParam());
  EXPECT_EQ(t.wait_exit(), 128 + GetParam());
  EXPECT_TRUE(t.line_modes()) << "canonical input and echo are back";
  EXPECT_TRUE(t.cursor_visible());
  EXPECT_TRUE(t.screen_contains("What is the message : abc")) << "the last screen stays visible";
}

TEST_P(EndDuringWork, DuringPrintJobsToAFile) {
  TerminalSession t;
  ASSERT_TRUE(t.wait_for_text(kPrompt));
  t.send("4" + std::string(255, 'W') + "\r");
  ASSERT_TRUE(t.wait_until([&] { return t.row(12) == std::string(80, 'W'); }));
  t.send(std::string(400, '5'));  // a long run of print jobs
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  t.signal(GetParam());
  EXPECT_EQ(t.wait_exit(10s), 128 + GetParam());
  EXPECT_TRUE(t.line_modes());
  const std::string printed = read_file(t.directory() + "/LPT1.DOS");
  EXPECT_EQ(printed.size(), longest_job_bytes()) << "the job under way was finished and written out";
  EXPECT_EQ(printed.substr(printed.size() - 6), " \r\n \r\n");
}

TEST_P(EndDuringWork, WhileAPrinterKeepsRefusing) {
  const std::string dir = make_temp_dir();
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
    ASSERT_TRUE(t.wait_for_text(kPrompt));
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
  remove_tree(dir);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndDuringWork, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGHUP"; });

TEST(ResizeDuringWork, LineEntryGoesOnUnchanged) {
  TerminalSession t;
  ASSERT_TRUE(t.wait_for_text(kPrompt));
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
  EXPECT_EQ(t.row(2), "VELLOMAR 1.2");
  t.send("6");
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(ResizeDuringWork, PrintJobsGoOnUnchanged) {
  TerminalSession t;
  ASSERT_TRUE(t.wait_for_text(kPrompt));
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
