// SPDX-License-Identifier: MIT
// The program with redirected standard input and output.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "e2e/process.hpp"
#include "e2e/terminal_session.hpp"
#include "support/first_menu.hpp"

namespace e2e {
namespace {

// What the tests below compare of a finished run. The ProcessResult's standard error is dropped,
// so a message written there fails no test here.
struct RunResult {
  int status = -1;
  std::string output;
};

// Runs the program in `dir` with `input` as standard input (a file) and
// standard output into a file.
RunResult run_redirected(const std::string& dir, const std::string& input) {
  // The empty argument list leaves the keys in `input` as the program's only instructions.
  const ProcessResult run = run_program(dir, {}, input);
  return {run.status, run.out};
}

// The transcript of the first menu: every line up to its last written cell.
std::string menu_transcript() {
  std::string text;
  for (const auto& line : testing_support::menu_lines()) text += line + "\n";
  return text;
}

// Built during static initialisation, before main, so menu_lines must not depend on a global that
// another source file initialises dynamically.
const std::string kMenuTranscript = menu_transcript();

// GoogleTest makes a new fixture for each test, so an LPT1.DOS left in one test's directory is not
// seen by the next.
struct RedirectedTest : ::testing::Test {
  testing_support::TempDir temp;
  // Must stay below `temp`: members are initialised in declaration order, and this one is bound
  // through it.
  const std::string& dir = temp.path();
};

TEST_F(RedirectedTest, EmptyInputLeavesExactlyTheFirstMenu) {
  const RunResult run = run_redirected(dir, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, kMenuTranscript);
}

TEST_F(RedirectedTest, EveryMenuIsWrittenOnceAndIgnoredKeysAddNothing) {
  // The x, the 0 and the line ends draw nothing. The 2 turns the width from 80 to 132 and draws
  // the second menu, and the 6 quits without drawing another.
  const RunResult run = run_redirected(dir, "x0\n2\r\n6");
  EXPECT_EQ(run.status, 0);
  std::string second = kMenuTranscript;
  // Replaces five characters with six. If the menu no longer held "= 80 ", find would give npos
  // and replace would throw, failing the test.
  second.replace(second.find("= 80 "), 5, "= 132 ");
  EXPECT_EQ(run.output, kMenuTranscript + second);
}

// A script's lines may end in LF, CR LF or CR: each ends the entry, and the
// run is the same whichever it is.
TEST_F(RedirectedTest, LineEndsOfEitherKindEndTheEntry) {
  const RunResult unix_lines = run_redirected(dir, "4hi\n3#\n6");
  EXPECT_EQ(unix_lines.status, 0);
  // The prompt echoes the message as typed, while the next menu shows it in capitals.
  EXPECT_NE(unix_lines.output.find("What is the message : hi\n"), std::string::npos) << unix_lines.output;
  EXPECT_NE(unix_lines.output.find("     <3> Character  = #\n     <4> Message    = HI \n"), std::string::npos)
      << unix_lines.output;
  for (const std::string enter : {"\r\n", "\r"}) {
    const RunResult run = run_redirected(dir, "4hi" + enter + "3#" + enter + "6");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, unix_lines.output) << (enter == "\r" ? "CR" : "CR LF");
  }
}

TEST_F(RedirectedTest, Cp437GlyphsInTheTranscript) {
  // In code page 437 these bytes are ü, ░ and ☺, expected below as UTF-8. Byte 1 is taken as text
  // although it is a control code, and ü is not capitalised.
  const RunResult run = run_redirected(dir, "4\x81\xb0\x01\n");
  EXPECT_NE(run.output.find("     <4> Message    = \xc3\xbc\xe2\x96\x91\xe2\x98\xba \n"), std::string::npos)
      << run.output;
}

TEST_F(RedirectedTest, PrintsABannerFromAScript) {
  const RunResult run = run_redirected(dir, "4hello world\n5");
  EXPECT_EQ(run.status, 0);
  const std::string printed = read_file(dir + "/LPT1.DOS");
  EXPECT_EQ(printed.size(), 2u * (35 * 11 + 21) + 6) << "two centred bands of 11 and the closing lines";
  // The top row of HELLO: 21 blanks, letters 7 columns apart, padding to 78 columns, then CR LF,
  // 80 bytes in all.
  EXPECT_EQ(printed.substr(0, 80),
            "                     H   H  EEEEE  L      L       OOO                         \r\n");
}

TEST_F(RedirectedTest, QuitAfterAnErrorWritesTheStopLineAndNoFarewell) {
  // A directory of that name makes opening the printer file for writing fail, even for root, which
  // a read-only file would not.
  ASSERT_EQ(mkdir((dir + "/LPT1.DOS").c_str(), 0755), 0);
  const RunResult run = run_redirected(dir, "5q");
  EXPECT_EQ(run.status, 0);
  const std::string tail = run.output.substr(kMenuTranscript.size());
  EXPECT_EQ(tail.substr(0, 67), "** Disk Error, ERR# 75 \nPress 'C' to continue, anything to quit.\n\n\n") << tail;
  EXPECT_EQ(tail.rfind("Program stopped in module VELLOMAR at address ", 0), std::string::npos);
  EXPECT_NE(tail.find("\n\n\nProgram stopped in module VELLOMAR at address "), std::string::npos);
  EXPECT_EQ(tail.find("Hit any key"), std::string::npos);
  EXPECT_EQ(tail.back(), '\n');
}

TEST_F(RedirectedTest, InputEndingInsideALineEntryIsError62) {
  // With no line end the error text follows the echo directly, on the same line.
  const RunResult run = run_redirected(dir, "4unfinished");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("What is the message : unfinished** Disk Error, ERR# 62 \n"), std::string::npos)
      << run.output;
}

TEST_F(RedirectedTest, InputEndingAtTheTrapEndsTheProgram) {
  ASSERT_EQ(mkdir((dir + "/LPT1.DOS").c_str(), 0755), 0);
  const RunResult run = run_redirected(dir, "5");
  EXPECT_EQ(run.status, 0);
  // The whole output is compared: without a key at the trap, neither the blank lines nor the stop
  // line of the previous quit test appear.
  EXPECT_EQ(run.output, kMenuTranscript + "** Disk Error, ERR# 75 \nPress 'C' to continue, anything to quit.\n");
}

TEST_F(RedirectedTest, OneMebibyteOfRandomInputEndsCleanly) {
  std::string noise(1 << 20, '\0');
  std::uint32_t state = 20261221;
  for (char& c : noise) {
    state = state * 1664525u + 1013904223u;
    // Takes the top byte because the low bits of such a generator repeat after short periods. The
    // fixed seed gives the same input on each run.
    c = static_cast<char>(state >> 24);
  }
  const auto start = std::chrono::steady_clock::now();
  const RunResult run = run_redirected(dir, noise);
  EXPECT_EQ(run.status, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120)) << "no hang";
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(run.output.rfind("\n\n" + testing_support::kTitle + "\n", 0), 0u)
      << "the transcript starts with the first menu";
}

TEST_F(RedirectedTest, RandomInputWithoutTheWaysOutIsReadToTheEnd) {
  // Without "6" and Ctrl-C nothing ends the program early: every byte is used.
  std::string noise;
  std::uint32_t state = 7;
  // Counts only the bytes kept, so the input is exactly 1 MiB however many are skipped.
  while (noise.size() < (1u << 20)) {
    state = state * 1664525u + 1013904223u;
    const char c = static_cast<char>(state >> 24);
    if (c != '6' && c != 3) noise += c;
  }
  const RunResult run = run_redirected(dir, noise);
  EXPECT_EQ(run.status, 0);
  EXPECT_GT(run.output.size(), 1u << 20) << "many menus were drawn";
  EXPECT_GT(read_file(dir + "/LPT1.DOS").size(), 0u) << "and banners printed";
}

}  // namespace
}  // namespace e2e
