// SPDX-License-Identifier: MIT
// Printing and real printer faults, end to end: the report, "C" goes on,
// any other key quits.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "e2e/terminal_session.hpp"
#include "support/first_menu.hpp"

namespace e2e {
namespace {

using testing_support::kMenuPrompt;
// Looked for as part of the screen's text and also compared with a whole row, so it has to be the
// complete text of its row.
constexpr const char* kContinue = "Press 'C' to continue, anything to quit.";

// The search resumes one character after each hit, so overlapping matches count too: "aa" in "aaa"
// gives 2.
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// One way to spoil LPT1.DOS in the session's directory, with the rows the report then shows.
// `line_number` says whether a second row is checked on row 19.
struct FaultCase {
  const char* name;
  std::function<void(const std::string& dir)> arrange;
  const char* report;
  bool line_number;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in FaultCase's namespace.
// Without it a failure would print the struct's raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class PrinterFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(PrinterFault, ReportThenContinueThenQuit) {
  const FaultCase& c = GetParam();
  const testing_support::TempDir temp;
  const std::string& dir = temp.path();
  // The fault is in place before the program starts, so the first job already meets it.
  c.arrange(dir);
  {
    SessionOptions options;
    options.directory = dir;
    TerminalSession t(options);
    ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
    t.send("5");
    ASSERT_TRUE(t.wait_for_text(kContinue, 30s)) << t.screen_text();
    EXPECT_EQ(t.row(18), c.report);
    if (c.line_number) {
      EXPECT_EQ(t.row(19), "** Error Line Number 0");
    }
    // Row 18 has to be empty before the next job. A report left on the screen would satisfy the
    // second wait for the continue prompt at once, and the checks would read the old text.
    t.send("C");
    // The job goes on or ends; the menu comes back clean.
    ASSERT_TRUE(t.wait_until([&] { return t.row(16) == std::string("      ") + kMenuPrompt && t.row(18) == ""; }, 30s))
        << t.screen_text();
    t.send("5");
    ASSERT_TRUE(t.wait_for_text(kContinue, 30s));
    EXPECT_EQ(t.row(18), c.report) << "the next job fails the same way";
    t.send("q");
    ASSERT_TRUE(t.wait_for_text("Hit any key to return to system")) << t.screen_text();
    int at = 0;  // the row below the continue prompt; the screen may have scrolled
    while (at < 25 && t.row(at) != kContinue) ++at;
    // With the prompt on row 20, `at` becomes 21: rows 21 and 22 are blank, 23 names the module,
    // 24 is blank and 25 asks for the key.
    ++at;
    EXPECT_EQ(t.row(at), "");
    EXPECT_EQ(t.row(at + 1), "");
    // rfind from position 0 matches only at the start of the row, so the address after the prefix
    // is left unchecked.
    EXPECT_EQ(t.row(at + 2).rfind("Program stopped in module VELLOMAR at address ", 0), 0u) << t.screen_text();
    EXPECT_EQ(t.row(at + 3), "");
    EXPECT_EQ(t.row(at + 4), "Hit any key to return to system");
    // The text can be on the screen before the program reads keys, so the key is held back until
    // it really waits.
    ASSERT_TRUE(t.wait_until_waiting_for_key()) << "past the pause";
    t.send(" ");
    EXPECT_EQ(t.wait_exit(), 0);
  }
}

// The names become the ends of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    RealFaults, PrinterFault,
    ::testing::Values(FaultCase{"directory", [](const std::string& d) { mkdir((d + "/LPT1.DOS").c_str(), 0755); },
                                "** Disk Error, ERR# 75", false},
                      FaultCase{"missing_directory",
                                [](const std::string& d) {
                                  // Opening a dangling link for writing can create its target, but
                                  // not when the target's directory is missing as well.
                                  EXPECT_EQ(symlink((d + "/gone/lp").c_str(), (d + "/LPT1.DOS").c_str()), 0);
                                },
                                "** Disk Error, ERR# 76", false},
                      FaultCase{"fifo_without_reader",
                                [](const std::string& d) { mkfifo((d + "/LPT1.DOS").c_str(), 0600); },
                                "** Syntax Error, ERR# 24", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrinterOnTerminal, FullDeviceGivesOneReportPerBandAndTheClosingLines) {
  const testing_support::TempDir temp;
  const std::string& dir = temp.path();
  // /dev/full opens like a good device and refuses each write with "no space left", so the fault
  // comes while printing and not at the opening.
  ASSERT_EQ(symlink("/dev/full", (dir + "/LPT1.DOS").c_str()), 0);
  {
    SessionOptions options;
    options.directory = dir;
    TerminalSession t(options);
    ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
    t.send("4HELLO WORLD\r");
    ASSERT_TRUE(t.wait_until([&] { return t.row(11) == "     <4> Message    = HELLO WORLD"; }));
    t.send("5");
    // Pass 0 waits for one prompt on the screen, pass 1 for two and pass 2 for three, so the
    // earlier reports must still be visible. The exact count keeps a pass from being satisfied by
    // the prompt just answered.
    for (int report = 0; report < 3; ++report) {
      ASSERT_TRUE(t.wait_until([&] { return t.cursor_row() > 0 && count(t.screen_text(), kContinue) == report + 1; }))
          << report << "\n"
          << t.screen_text();
      t.send("c");
    }
    // All old prompts must be gone first, or the wait after the next "5" would match one of them.
    ASSERT_TRUE(t.wait_until([&] { return count(t.screen_text(), kContinue) == 0; })) << t.screen_text();
    t.send("5");
    ASSERT_TRUE(t.wait_for_text(kContinue));
    EXPECT_EQ(t.row(18), "** Syntax Error, ERR# 27") << "paper out again, not a wedged stream";
    // Enter is a key other than "C", so it quits as "q" does.
    t.send("\r");
    ASSERT_TRUE(t.wait_for_text("Hit any key to return to system"));
    ASSERT_TRUE(t.wait_until_waiting_for_key()) << "past the pause";
    t.send("x");
    EXPECT_EQ(t.wait_exit(), 0);
  }
}

// Unlike the FIFO without a reader, this one has a reader when the job starts, so the opening
// succeeds and a later write fails.
TEST(PrinterOnTerminal, SpoolerThatGoesAwayMidJobIsAWriteFault) {
  const testing_support::TempDir temp;
  const std::string& dir = temp.path();
  const std::string fifo = dir + "/LPT1.DOS";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The spooler holds the FIFO open with the smallest pipe, so that a job
  // cannot slip into the pipe whole before the spooler dies.
  const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // O_NONBLOCK lets the reading end open with no writer there yet. It must be open before the job
  // starts, or the job would meet the fault of a missing reader instead.
  ASSERT_GE(fd, 0);
  fcntl(fd, F_SETPIPE_SZ, 4096);
  std::string received;
  // The thread owns `fd` from here on and closes it. Closing the only reader is what makes the
  // program's further writes fail.
  std::jthread spooler([&] {  // joined on every way out of the test
    // The descriptor does not block, so without this wait the read would come back empty before
    // the job had written a byte. It gives up after ten seconds.
    pollfd in{fd, POLLIN, 0};
    ::poll(&in, 1, 10000);
    char buffer[100];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);  // the first bytes, then it dies
    if (n > 0) received.assign(buffer, static_cast<std::size_t>(n));
    ::close(fd);
  });
  {
    SessionOptions options;
    options.directory = dir;
    TerminalSession t(options);
    ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
    // The message starts on row 11 behind its label and runs on below, so a row 12 full of X shows
    // that the entry has wrapped.
    t.send("4" + std::string(255, 'X') + "\r");
    ASSERT_TRUE(t.wait_until([&] { return t.row(12) == std::string(80, 'X'); }));
    t.send("5");
    ASSERT_TRUE(t.wait_for_text(kContinue, 10s)) << t.screen_text();
    EXPECT_TRUE(t.screen_contains("** Syntax Error, ERR# 25\n** Error Line Number 0\n")) << t.screen_text();
    // `received` is written by the thread without a lock, so it may be read only after the join.
    spooler.join();
    EXPECT_FALSE(received.empty());
    t.send("C");
    // The other bands fail the same way, one report each; keys typed ahead
    // answer them, and spare ones are ignored by the menu.
    t.send(std::string(30, 'C'));
    // "6" has to reach the menu. At a report it would be just another key that quits.
    ASSERT_TRUE(t.wait_until([&] { return !t.screen_contains(kContinue); })) << t.screen_text();
    t.send("6");
    EXPECT_EQ(t.wait_exit(), 0) << t.screen_text();
  }
}

TEST(PrinterOnTerminal, PrintsToAFileAndTheMenuComesBack) {
  const testing_support::TempDir temp;
  const std::string& dir = temp.path();
  {
    SessionOptions options;
    options.directory = dir;
    TerminalSession t(options);
    ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
    t.send("4HI\r");
    ASSERT_TRUE(t.wait_until([&] { return t.row(11) == "     <4> Message    = HI"; }));
    t.send("15");
    t.settle();
    t.send("6");
    EXPECT_EQ(t.wait_exit(), 0);
  }
  // Read once the program has exited, when its output is complete. Five rows draw the two letters,
  // then four lines hold a single space each, and each line ends in CR LF.
  EXPECT_EQ(read_file(dir + "/LPT1.DOS"),
            "H   H  IIIII   \r\nH   H    I     \r\nHHHHH    I     \r\nH   H    I     \r\nH   H  IIIII   \r\n \r\n \r\n "
            "\r\n \r\n");
}

}  // namespace
}  // namespace e2e
