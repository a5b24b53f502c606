// SPDX-License-Identifier: MIT
#include "banner/band_render.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "printer/print_stream.hpp"
#include "support/fifo_reader.hpp"
#include "support/pseudo_terminal.hpp"
#include "support/recording_sink.hpp"
#include "support/recording_trap.hpp"
#include "support/temp_dir.hpp"

namespace banner {
namespace {

using testing_support::read_file;
using testing_support::TempDir;

std::string crlf_lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

struct RenderTest : ::testing::Test {
  std::string print(const std::string& message, std::int16_t width = 80, std::int16_t centered = 0,
                    const std::string& print_char = "CHAR") {
    banner::BannerSettings settings;
    settings.message = message;
    settings.width = width;
    settings.centered = centered;
    settings.print_char = print_char;
    printer::PrintStream stream(printer::Destination::path(dir / "LPT1.DOS"));
    BannerPrinter printer(stream);
    printer.print_banner(settings);
    EXPECT_FALSE(stream.is_open());
    return read_file(dir / "LPT1.DOS");
  }
  TempDir dir;
};

// The worked examples: HI at width 80, as it stands, drawn with "#",
// centred; and the start value, a single blank.
TEST_F(RenderTest, WorkedExamples) {
  const std::vector<std::string> hi = {"H   H  IIIII   ", "H   H    I     ", "HHHHH    I     ", "H   H    I     ",
                                       "H   H  IIIII   "};
  std::vector<std::string> centred;
  for (const auto& row : hi) centred.push_back(std::string(28, ' ') + row + std::string(35, ' '));
  const struct {
    const char* what;
    std::string message;
    std::int16_t centered;
    std::string print_char;
    std::vector<std::string> rows;
  } cases[] = {
      {"HI", "HI ", 0, "CHAR", hi},
      {"HI with #",
       "HI ",
       0,
       "#",
       {"#   #  #####   ", "#   #    #     ", "#####    #     ", "#   #    #     ", "#   #  #####   "}},
      {"HI centred", "HI ", 1, "CHAR", centred},
      {"the start value", " ", 0, "CHAR", std::vector<std::string>(5, std::string(8, ' '))},
      {"the start value centred", " ", 1, "CHAR", std::vector<std::string>(5, std::string(78, ' '))},
  };
  for (const auto& c : cases) {
    std::string expected;
    for (const auto& row : c.rows) expected += row + "\r\n";
    expected += crlf_lines({" ", " ", " ", " "});
    EXPECT_EQ(print(c.message, 80, c.centered, c.print_char), expected) << c.what;
  }
  EXPECT_EQ(print("HI ").size(), 97u);
  EXPECT_EQ(print("HI ", 80, 1).size(), 412u);
  EXPECT_EQ(print("HI ").substr(0, 17),
            std::string("\x48\x20\x20\x20\x48\x20\x20\x49\x49\x49\x49\x49\x20\x20\x20\x0D\x0A"));
}

TEST_F(RenderTest, FullBandAt132ColumnsIsNeverBroken) {
  const std::string out = print("ABCDEFGHIJKLMNOPQR ", 132);
  const auto first_end = out.find("\r\n");
  EXPECT_EQ(first_end, 127u);
  EXPECT_EQ(out.substr(0, 14), " AAA   BBBB   ");
  EXPECT_EQ(out.size(), (35u * 18 + 21) + (35 * 1 + 21) + 6) << "the final blank makes a band of its own";
}

TEST_F(RenderTest, ByteCountsPerBand) {
  // A job of k bands of L characters: 35L + 21 bytes a band, 6 to close.
  EXPECT_EQ(print("HELLO WORLD ").size(), 2u * (35 * 5 + 21) + 6);
  EXPECT_EQ(print(std::string(255, 'W') + " ").size(), 23u * (35 * 11 + 21) + (35 * 2 + 21) + 6);
}

TEST_F(RenderTest, PrintCharacterReplacesEveryDrawingCell) {
  const std::string out = print("!? ", 80, 0, "CHAR");
  EXPECT_EQ(out.substr(0, 17), "  !     ???    \r\n");
  EXPECT_NE(out.find("\n  *      *     \r\n"), std::string::npos) << "their dots print as stars";
  const std::string starred = print("!? ", 80, 0, "O");
  EXPECT_EQ(starred.find('*'), std::string::npos);
  EXPECT_EQ(starred.find('!'), std::string::npos);
  const std::string blank = print("HI ", 80, 0, " ");
  EXPECT_EQ(blank, crlf_lines({std::string(15, ' '), std::string(15, ' '), std::string(15, ' '), std::string(15, ' '),
                               std::string(15, ' '), " ", " ", " ", " "}));
}

TEST_F(RenderTest, CharactersOutsideTheAlphabetPrintAsBlanks) {
  EXPECT_EQ(print("%a ").substr(0, 16), std::string(14, ' ') + " \r");
}

TEST_F(RenderTest, CtrlZIsKeptInAFileAndDroppedTowardsADevice) {
  const std::string in_file = print("I ", 80, 0, "\x1a");
  EXPECT_EQ(in_file.substr(0, 10), "\x1a\x1a\x1a\x1a\x1a   \r\n");

  // A FIFO stands for the spooler: raw transfer drops byte 26.
  ASSERT_EQ(mkfifo((dir / "spool").c_str(), 0600), 0);
  testing_support::FifoReader spooler(dir / "spool");
  banner::BannerSettings settings;
  settings.message = "I ";
  settings.print_char = "\x1a";
  settings.centered = 0;
  printer::PrintStream stream(printer::Destination::path(dir / "spool"));
  BannerPrinter printer(stream);
  printer.print_banner(settings);
  const std::string& received = spooler.received();
  EXPECT_EQ(received.substr(0, 5), "   \r\n");
  EXPECT_EQ(received.substr(5, 9), "       \r\n") << "row 2 loses its one drawing cell";
  EXPECT_EQ(received.size(), (5u + 9 + 9 + 9 + 5) + 6 + 6);
}

// A printer or spooler gets a band in one write, and the closing lines in
// one more: the longest message is 25 writes, not one per cell.
TEST_F(RenderTest, ADeviceGetsOneWritePerBand) {
  ASSERT_EQ(mkfifo((dir / "spool").c_str(), 0600), 0);
  testing_support::FifoReader spooler(dir / "spool");
  banner::BannerSettings settings;
  settings.message = std::string(255, 'W') + " ";  // 24 bands of 11, centred
  printer::PrintStream stream(printer::Destination::path(dir / "spool"));
  BannerPrinter printer(stream);
  printer.print_banner(settings);
  EXPECT_EQ(stream.system_writes(), 25);
  EXPECT_EQ(spooler.received(), print(settings.message, 80, 1)) << "the same bytes as a file gets";
}

// The banner writes to the sink it is given: the job opens it with its title
// and width, each band is one write and the closing lines one more, and
// the job closes it. A band that fails is abandoned, the next one follows,
// and a job cut short closes its sink, so the next job can open it.
TEST(BannerSink, AJobOpensWritesABandAtATimeAndCloses) {
  testing_support::RecordingSink sink;
  testing_support::RecordingTrap trap;
  BannerPrinter printer(sink);
  banner::BannerSettings settings;
  settings.message = "HELLO WORLD ";
  settings.width = 132;
  settings.centered = 0;
  printer.print_banner(settings);
  ASSERT_EQ(sink.jobs.size(), 1u);
  EXPECT_EQ(sink.jobs[0].title, "vellomar HELLO WORLD");
  EXPECT_EQ(sink.jobs[0].width, 132);
  ASSERT_EQ(sink.writes.size(), 2u) << "HELLO WORLD fits one band at 132";
  EXPECT_EQ(sink.writes[0].size(), 35u * 11 + 21);
  EXPECT_EQ(sink.writes[1], " \r\n \r\n");
  EXPECT_EQ(sink.closes, 1);
  EXPECT_FALSE(sink.is_open());

  settings.width = 80;
  sink.fail_write_number(1, base::ErrorCode::OutOfPaper);
  printer.print_banner(settings);
  EXPECT_EQ(trap.codes, std::vector<base::ErrorCode>{base::ErrorCode::OutOfPaper});
  ASSERT_EQ(sink.writes.size(), 2u) << "the first band is lost, WORLD and the closing lines follow";
  EXPECT_EQ(sink.writes[0].substr(0, 5), "W   W");
  EXPECT_EQ(sink.closes, 2);

  sink.fail_write_number(3, base::ErrorCode::OutOfPaper);
  printer.print_banner(settings);
  EXPECT_EQ(sink.quiet_closes, 1) << "a job cut short in its closing lines closes its sink";
  printer.print_banner(settings);
  EXPECT_EQ(sink.jobs.size(), 4u);
  EXPECT_EQ(sink.closes, 3);
}

// A printer on a serial line is a terminal device: the job's bytes reach it
// as written (no CR CR LF), and its modes are as they were afterwards.
TEST_F(RenderTest, ASerialPrinterGetsTheBytesAsWritten) {
  const std::string expected = print("HI ");
  int master = -1;
  int slave = -1;
  char slave_name[128];
  testing_support::require_pseudo_terminal();
  ASSERT_EQ(openpty(&master, &slave, slave_name, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_NE(before.c_oflag & OPOST, 0u) << "a terminal starts with output processing";
  ASSERT_EQ(symlink(slave_name, (dir / "printer").c_str()), 0);

  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      pollfd in{master, POLLIN, 0};
      if (::poll(&in, 1, 2000) <= 0) break;
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
      if (received.size() >= expected.size()) break;
    }
  });
  banner::BannerSettings settings;
  settings.message = "HI ";
  settings.centered = 0;
  printer::PrintStream stream(printer::Destination::path(dir / "printer"));
  BannerPrinter printer(stream);
  printer.print_banner(settings);
  reader.join();
  EXPECT_EQ(received, expected);
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_oflag, before.c_oflag) << "the printer's modes are put back";
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  ::close(slave);
  ::close(master);
}

}  // namespace
}  // namespace banner
