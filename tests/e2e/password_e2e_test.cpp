// SPDX-License-Identifier: MIT
// A password the destination wants, as the program asks the user for it and
// hands it to its print-queue helper: the test's own helper records the
// answer it gets.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "e2e/terminal_session.hpp"
#include "support/temp_dir.hpp"

namespace e2e {
namespace {

using testing_support::TempDir;

constexpr const char* kPrompt = "Password for tester on printer?";

// The program and the test's helper beside it, as an installed program
// finds its helper; the helper writes the frame that answered it to
// `answer`.
struct PasswordAsked : ::testing::Test {
  PasswordAsked() {
    const std::string copy = "cp '" + std::string(VELLOMAR_BINARY) + "' '" + (dir / "vellomar") + "' && cp '" +
                             VELLOMAR_FAKE_QUEUE_HELPER + "' '" + (dir / "vellomar-cups") + "'";
    EXPECT_EQ(std::system(copy.c_str()), 0);
  }
  SessionOptions session(std::vector<std::string> args) {
    SessionOptions options;
    options.directory = dir.path();
    options.program = dir / "vellomar";
    options.args = std::move(args);
    options.extra_env = {"FAKE_HELPER_DOCUMENT=" + answer};
    // A SIGQUIT leaves no core file behind.
    options.before_exec = [] {
      const rlimit none{0, 0};
      setrlimit(RLIMIT_CORE, &none);
    };
    return options;
  }
  std::string answer_given() { return read_file(answer); }
  TempDir dir;
  const std::string answer = dir / "answer";
};

// On the terminal, from the command line: what is typed up to Enter, with
// its erasing done, and no more than the longest password (1023 bytes);
// Ctrl-D on an empty line gives up rather than give an empty password.
TEST_F(PasswordAsked, OnTheTerminalTheAnswerGoesAsTyped) {
  const struct {
    const char* what;
    std::string typed;
    std::string frame;
    int status;
  } cases[] = {
      {"a password", "sesame\r", "Psesame", 0},
      {"erased in part", "sesa\x7f\x7f\x7f\x7fopen\r", "Popen", 0},
      {"a character of three bytes erased whole",
       "ab\xe2\x82\xac\x7f"
       "c\r",
       "Pabc", 0},
      {"Ctrl-D on an empty line", "\x04", "X", 1},
      {"Ctrl-D after something", "sesame\x04", "Psesame", 0},
      {"Ctrl-C", "ses\x03", "X", 1},
      {"2000 characters", std::string(2000, 'x') + "\r", "P" + std::string(1023, 'x'), 0},
  };
  for (const auto& c : cases) {
    std::remove(answer.c_str());
    TerminalSession terminal(session({"-P", "password-record", "HI"}));
    ASSERT_TRUE(terminal.wait_for_text(kPrompt, 10s)) << c.what << terminal.screen_text();
    terminal.send(c.typed);
    EXPECT_EQ(terminal.wait_exit(10s), c.status) << c.what << terminal.screen_text();
    EXPECT_EQ(answer_given(), c.frame) << c.what;
    EXPECT_TRUE(terminal.line_modes()) << c.what << ": echo is back";
  }
}

// A signal that ends the program while it waits for the password ends it at
// once, by that signal, and the terminal gets its echo back first: kill
// -INT and -QUIT as much as TERM and HUP.
TEST_F(PasswordAsked, ASignalAtThePromptGivesTheTerminalBackAndEndsTheProgram) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    TerminalSession terminal(session({"-P", "password-record", "HI"}));
    ASSERT_TRUE(terminal.wait_for_text(kPrompt, 10s)) << sig << terminal.screen_text();
    terminal.send("ses");
    terminal.settle();
    EXPECT_FALSE(terminal.line_modes()) << sig << ": echo is off at the prompt";
    terminal.signal(sig);
    terminal.wait_exit(10s);
    ASSERT_TRUE(terminal.exited()) << sig << ": the program waited for a key";
    EXPECT_TRUE(WIFSIGNALED(terminal.raw_status()) && WTERMSIG(terminal.raw_status()) == sig)
        << sig << ": " << terminal.raw_status();
    EXPECT_TRUE(terminal.line_modes()) << sig << ": echo is back";
  }
}

// The prompt waits for a key without waking: a signal that ends the
// program ends the wait itself, so that nothing needs to look for one
// every so often.
TEST_F(PasswordAsked, ThePromptWaitsWithoutWaking) {
  TerminalSession terminal(session({"-P", "password-record", "HI"}));
  ASSERT_TRUE(terminal.wait_for_text(kPrompt, 10s)) << terminal.screen_text();
  EXPECT_TRUE(terminal.stays_asleep()) << "the prompt woke while it waited for a key";
  terminal.send("sesame\r");
  EXPECT_EQ(terminal.wait_exit(10s), 0) << terminal.screen_text();
  EXPECT_EQ(answer_given(), "Psesame");
}

// In the menu the password is typed on the program's own screen, and
// bounded as the terminal's prompt is; characters of the PC's set go in
// UTF-8, and Backspace takes a whole one away.
TEST_F(PasswordAsked, InTheMenuTheAnswerIsBoundedAsOnTheTerminal) {
  const struct {
    const char* what;
    std::string typed;
    std::string frame;
  } cases[] = {
      {"2000 characters", std::string(2000, 'y') + "\r", "P" + std::string(1023, 'y')},
      {"a character beyond ASCII erased whole",
       "ab\xc3\xa9\x7f"
       "c\xc3\xa9\r",
       "Pabc\xc3\xa9"},
  };
  for (const auto& c : cases) {
    std::remove(answer.c_str());
    TerminalSession terminal(session({"-P", "password-record"}));
    ASSERT_TRUE(terminal.wait_until_waiting_for_key()) << c.what;
    terminal.send("4hi\r5");
    ASSERT_TRUE(terminal.wait_for_text(kPrompt, 10s)) << c.what << terminal.screen_text();
    terminal.send(c.typed);
    ASSERT_TRUE(wait_until_file([&] { return !answer_given().empty(); })) << c.what;
    EXPECT_EQ(answer_given(), c.frame) << c.what;
    ASSERT_TRUE(terminal.wait_until_waiting_for_key(10s)) << c.what << terminal.screen_text();
    terminal.send("6");
    EXPECT_EQ(terminal.wait_exit(), 0) << c.what;
  }
}

}  // namespace
}  // namespace e2e
