// The command line: one banner without a screen, the options as the menu's
// start values, and the exit statuses.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e/process.hpp"
#include "e2e/terminal_session.hpp"
#include "support/first_menu.hpp"

namespace e2e {
namespace {

using testing_support::TempDir;

// The options and operands of a banner from the command line, and the keys
// that print the same banner from the menu.
struct SameBanner {
  std::vector<std::string> args;
  std::string keys;
};

const std::vector<SameBanner> kSameBanners = {
    {{"HELLO"}, "4HELLO\n5"},
    {{"hello", "world"}, "4hello world\n5"},
    {{"-n", "hello world"}, "14hello world\n5"},
    {{"-w", "132", "-c", "#", "The quick brown fox"}, "23#\n4The quick brown fox\n5"},
    {{"--char=char", "--width=80", "  two  blanks  "}, "3char\n4  two  blanks  \n5"},
    {{"-c", " ", "blank"}, "3 \n4blank\n5"},
    {{""}, "4\n5"},
    {{"-n", "-w", "132", std::string(255, 'w')}, "124" + std::string(255, 'w') + "\n5"},
    {{"--", "-n"}, "4-n\n5"},
};

TEST(CommandLine, PrintsTheBytesTheMenuPrints) {
  for (const auto& c : kSameBanners) {
    const TempDir menu_dir;
    const ProcessResult menu = run_program(menu_dir.path(), {}, c.keys);
    ASSERT_EQ(menu.status, 0);
    const std::string expected = read_file(menu_dir / "LPT1.DOS");
    ASSERT_FALSE(expected.empty()) << c.keys;

    const TempDir dir;
    const ProcessResult once = run_program(dir.path(), c.args);
    EXPECT_EQ(once.status, 0) << c.keys << once.err;
    EXPECT_EQ(once.out, "") << "no screen and no transcript";
    EXPECT_EQ(once.err, "");
    EXPECT_EQ(read_file(dir / "LPT1.DOS"), expected) << c.keys;

    std::vector<std::string> to_stdout = {"-o", "-"};
    to_stdout.insert(to_stdout.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(run_program(dir.path(), to_stdout).out, expected) << "-o - " << c.keys;
  }
}

TEST(CommandLine, OutputToANamedFile) {
  const TempDir dir;
  const ProcessResult run = run_program(dir.path(), {"--output=sub/out.txt", "HI"});
  EXPECT_EQ(run.status, 1) << "the directory does not exist";
  EXPECT_EQ(run.err, "vellomar: sub/out.txt: file not found (error 53)\n");
  mkdir((dir / "sub").c_str(), 0755);
  EXPECT_EQ(run_program(dir.path(), {"--output=sub/out.txt", "HI"}).status, 0);
  EXPECT_EQ(read_file(dir / "sub/out.txt").size(), 412u);
}

TEST(CommandLine, FailuresAndUsageErrors) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"-o", "/dev/full", "hello"}, 1, "vellomar: /dev/full: out of paper (error 27)\n"},
      {{"-o", "/", "hello"}, 1, "vellomar: /: path or file access error (error 75)\n"},
      {{"-w", "40"}, 2, "vellomar: the width must be 80 or 132, not '40'\n"},
      {{"--frobnicate"}, 2, "vellomar: unknown option '--frobnicate'\n"},
      {{"-o", "a", "-P", "b", "x"}, 2, "vellomar: only one destination: -o or -P, once\n"},
      {{std::string(300, 'x')}, 2, "vellomar: the message is 300 characters long; at most 255 fit\n"},
  };
  for (const auto& c : cases) {
    const TempDir dir;
    const ProcessResult run = run_program(dir.path(), c.args);
    EXPECT_EQ(run.status, c.status) << c.args[0];
    if (c.status == 2) {
      EXPECT_EQ(run.err,
                c.err + "Usage: vellomar [OPTION]... [MESSAGE]...\nTry 'vellomar --help' for more information.\n")
          << c.args[0];
      EXPECT_EQ(run.out, "") << "the terminal is not touched";
    } else {
      EXPECT_EQ(run.err, c.err) << c.args[0];
    }
  }
}

TEST(CommandLine, HelpAndVersion) {
  const TempDir dir;
  const ProcessResult version = run_program(dir.path(), {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, testing_support::kVersionLine);
  const ProcessResult help = run_program(dir.path(), {"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: vellomar [OPTION]... [MESSAGE]...\n", 0), 0u);
  for (const char* option : {"--width", "--char", "--no-center", "--output", "--printer", "--text", "--format",
                             "--media", "--copies", "--help", "--version"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  EXPECT_EQ(help.err, "");
}

TEST(CommandLine, WithoutAMessageTheOptionsAreTheMenusStartValues) {
  const TempDir dir;
  const ProcessResult run = run_program(dir.path(), {"-n", "-w", "132", "-c", "*", "-o", "banner.txt"}, "5");
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> menu = testing_support::menu_lines("No", " 132 ", "*");
  std::string expected;
  for (auto line : menu) {
    if (line.find("LPT1.DOS") != std::string::npos) line = "The banner goes to banner.txt in the current directory.";
    expected += line + "\n";
  }
  EXPECT_EQ(run.out.substr(0, expected.size()), expected);
  EXPECT_EQ(read_file(dir / "banner.txt").size(), 35u + 21 + 6) << "one band of one blank glyph, not centred";
}

}  // namespace
}  // namespace e2e
