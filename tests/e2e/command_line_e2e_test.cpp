// SPDX-License-Identifier: MIT
// The command line: one banner without a screen, the options as the menu's
// start values, and the exit statuses.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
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

// A medium that no page helper can draw is a wrong command line, found
// before anything is opened: the file of an earlier banner keeps every
// byte.
TEST(CommandLine, ARefusedMediumTouchesNoFile) {
  const TempDir dir;
  const std::string before = "an earlier banner\r\n";
  std::ofstream(dir / "out.pdf") << before;
  const struct {
    std::vector<std::string> args;
    std::string problem;
  } cases[] = {
      {{"--media=custom_20000x20000mm", "--format=pdf", "-o", "out.pdf", "HI"},
       "the medium 'custom_20000x20000mm' is 20000 x 20000 mm; a page is 1.1 to 5080 mm a side"},
      {{"--media=custom_9000x9000mm", "--format=raster", "-o", "out.pdf", "HI"},
       "the medium 'custom_9000x9000mm' is 9000 x 9000 mm; raster pages are at most 2774 mm a side"},
  };
  for (const auto& c : cases) {
    const ProcessResult run = run_program(dir.path(), c.args);
    EXPECT_EQ(run.status, 2) << c.problem;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "vellomar: " + c.problem);
    EXPECT_EQ(read_file(dir / "out.pdf"), before);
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
  for (const char* option : {"--width", "--char", "--no-center", "--sign", "--output", "--printer", "--text",
                             "--format", "--media", "--copies", "--help", "--version"})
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

namespace e2e {
namespace {

// The same text gives the same banner whichever way it comes: on the
// command line, on standard input (MESSAGE "-"), as redirected keys, and
// typed at a terminal, each character decoded as the locale says.
TEST(UserText, TheSameTextGivesTheSameBannerWhicheverWayItComes) {
  const std::vector<std::string> utf8 = {"LANG=C.UTF-8", "LC_ALL", "LC_CTYPE"};
  const struct {
    const char* what;
    std::string text;
    bool typed_at_a_terminal;  // what a terminal can send: valid UTF-8
  } cases[] = {
      {"e acute", "\xc3\xa9X", true},
      {"U umlaut",
       "\xc3\x9c"
       "ber",
       true},
      {"euro", "5\xe2\x82\xac", true},
      {"an emoji", "\xf0\x9f\x98\x80 ok", true},
      {"nandu",
       "\xc3\xb1"
       "and\xc3\xba",
       true},
      {"invalid UTF-8",
       "a\xff"
       "b",
       false},
  };
  const TempDir dir;
  for (const auto& c : cases) {
    const ProcessResult command_line = run_program(dir.path(), {"-o", "-", c.text}, "", utf8);
    ASSERT_EQ(command_line.status, 0) << c.what << ": " << command_line.err;
    const ProcessResult input = run_program(dir.path(), {"-o", "-", "-"}, c.text + "\n", utf8);
    EXPECT_EQ(input.out, command_line.out) << c.what << ": on standard input";
    ASSERT_EQ(run_program(dir.path(), {}, "4" + c.text + "\n5", utf8).status, 0);
    EXPECT_EQ(read_file(dir / "LPT1.DOS"), command_line.out) << c.what << ": as redirected keys";
    if (!c.typed_at_a_terminal) continue;
    SessionOptions options;
    options.directory = dir.path();
    TerminalSession terminal(options);
    ASSERT_TRUE(terminal.wait_until_waiting_for_key());
    terminal.send("4" + c.text + "\r5");
    ASSERT_TRUE(terminal.wait_until_waiting_for_key());
    terminal.send("6");
    EXPECT_EQ(terminal.wait_exit(), 0);
    EXPECT_EQ(read_file(dir / "LPT1.DOS"), command_line.out) << c.what << ": typed at a terminal";
  }
  // é is one character, so the X is in the second cell: as "\x82X" is.
  const std::string one = run_program(dir.path(), {"-n", "-o", "-", "\xc3\xa9X"}, "", utf8).out;
  EXPECT_EQ(one.substr(0, one.find('\r')).find('X'), 7u);
  // In the C locale, bytes stay bytes: é is two, and the X is in the third.
  const std::vector<std::string> plain = {"LANG=C", "LC_ALL", "LC_CTYPE"};
  const std::string two = run_program(dir.path(), {"-n", "-o", "-", "\xc3\xa9X"}, "", plain).out;
  EXPECT_EQ(two.substr(0, two.find('\r')).find('X'), 14u);
  // --char takes the first character, not its first byte.
  const std::string drawn = run_program(dir.path(), {"-o", "-", "-c", "\xc3\xa9", "I"}, "", utf8).out;
  EXPECT_NE(drawn.find('\x82'), std::string::npos);
  EXPECT_EQ(drawn.find('\xc3'), std::string::npos);
}

// A message on standard input: its lines joined by single blanks, the
// final newline dropped; the same limit as on the command line.
TEST(UserText, AMessageOnStandardInput) {
  const TempDir dir;
  const struct {
    std::string input;
    std::vector<std::string> same_as;
  } cases[] = {
      {"hello\n", {"hello"}},
      {"hello\nworld\n", {"hello world"}},
      {"hello\r\nworld", {"hello world"}},
      {"", {""}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-o", "-"};
    args.insert(args.end(), c.same_as.begin(), c.same_as.end());
    const ProcessResult input = run_program(dir.path(), {"-o", "-", "-"}, c.input);
    EXPECT_EQ(input.status, 0) << input.err;
    EXPECT_EQ(input.out, run_program(dir.path(), args).out) << c.input;
  }
  const ProcessResult too_long = run_program(dir.path(), {"-o", "-", "-"}, std::string(256, 'x') + "\n");
  EXPECT_EQ(too_long.status, 2);
  EXPECT_EQ(too_long.err, "vellomar: the message is 256 characters long; at most 255 fit\n" +
                              std::string("Usage: vellomar [OPTION]... [MESSAGE]...\n"
                                          "Try 'vellomar --help' for more information.\n"));
  EXPECT_NE(run_program(dir.path(), {"--help"}).out.find("echo hello | vellomar -o - -"), std::string::npos);
}

// A reader that goes away ends the program quietly, as a filter ends: no
// word, and the status of SIGPIPE. A full device is still an error.
TEST(UserText, AReaderThatGoesAwayEndsTheProgramQuietly) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(ends[1], 1);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 2);
    execl(program_under_test(), "vellomar", "-o", "-", "HELLO", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;

  const TempDir dir;
  const ProcessResult full = run_program(dir.path(), {"-o", "/dev/full", "HELLO"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "vellomar: /dev/full: out of paper (error 27)\n");
}

}  // namespace
}  // namespace e2e
