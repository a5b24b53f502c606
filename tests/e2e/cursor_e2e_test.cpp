// SPDX-License-Identifier: MIT
// The cursor the user had: each terminal family asked as it answers, and
// given back exactly what it told, at the end and for a stop; nothing
// changed that cannot be given back, and nothing waits for an answer.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/terminal_session.hpp"
#include "support/first_menu.hpp"

namespace e2e {
namespace {

using testing_support::kMenuPrompt;

// The cursor styles (DECSCUSR numbers) the program sent, in order.
std::vector<std::string> styles_sent(const std::string& out) {
  std::vector<std::string> sent;
  for (std::size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 2)) {
    const std::size_t digits = out.find_first_not_of("0123456789", at + 2);
    if (digits != std::string::npos && digits > at + 2 && out.compare(digits, 2, " q") == 0)
      sent.push_back(out.substr(at + 2, digits - at - 2));
  }
  return sent;
}

// The cursor colours the program set (OSC 12, the query left out), in order.
std::vector<std::string> colours_set(const std::string& out) {
  std::vector<std::string> set;
  for (std::size_t at = out.find("\x1b]12;"); at != std::string::npos; at = out.find("\x1b]12;", at + 1)) {
    const std::size_t from = at + 5;
    const std::size_t end = out.find_first_of("\x07\x1b", from);
    if (end == std::string::npos) break;
    if (out.compare(from, end - from, "?") != 0) set.push_back(out.substr(from, end - from));
  }
  return set;
}

struct Family {
  const char* name;
  std::string term;
  TerminalAnswers answers;
  std::string style_back;   // the DECSCUSR number the end gives back
  std::string colour_back;  // the colour the end gives back; "" for none set at all
};

void PrintTo(const Family& family, std::ostream* os) { *os << family.name; }

// The family with a cursor the user set before the start.
TerminalAnswers with_cursor(TerminalAnswers answers, int style, const std::string& colour) {
  answers.style = style;
  if (!answers.colour.empty()) answers.colour = colour;
  return answers;
}

class CursorOfTheFamily : public ::testing::TestWithParam<Family> {};

// An entry shows the cursor in both shapes and in grey where the colour
// can be given back; the end gives back the style and colour the terminal
// told, or the entry's own reset where it told nothing, and sets no
// colour that it could not give back. Where the terminal tells them, it
// tells the same after the end as before the start.
TEST_P(CursorOfTheFamily, ComesBackAsTheTerminalHadIt) {
  const Family& f = GetParam();
  SessionOptions options;
  options.term = f.term;
  options.answers = f.answers;
  TerminalSession t(options);
  const std::string style_before = t.told_style();
  const std::string colour_before = t.told_colour();
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
  t.send("4");
  ASSERT_TRUE(t.wait_for_text("What is the message :"));
  t.send("\x12x");  // Ctrl-R: insert mode
  ASSERT_TRUE(t.wait_for_text("What is the message : x"));
  ASSERT_TRUE(t.wait_until_waiting_for_key());
  t.settle(50ms);
  EXPECT_FALSE(t.screen_contains("rgb")) << "an answer is no key";
  t.send("\r6");
  ASSERT_EQ(t.wait_exit(), 0);
  const std::vector<std::string> styles = styles_sent(t.output());
  ASSERT_GE(styles.size(), 3u) << "underline, block, and the one given back";
  EXPECT_EQ(styles[styles.size() - 3], "4");
  EXPECT_EQ(styles[styles.size() - 2], "2");
  EXPECT_EQ(styles.back(), f.style_back);
  const std::vector<std::string> colours = colours_set(t.output());
  if (f.colour_back.empty()) {
    EXPECT_TRUE(colours.empty()) << "a colour that cannot be given back is not set";
  } else {
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[0], "rgb:aa/aa/aa");
    EXPECT_EQ(colours[1], f.colour_back);
  }
  EXPECT_EQ(t.output().find("\x1b]112"), std::string::npos) << "never the configured colour";
  EXPECT_EQ(t.told_style(), style_before);
  EXPECT_EQ(t.told_colour(), colour_before);
}

INSTANTIATE_TEST_SUITE_P(
    Families, CursorOfTheFamily,
    ::testing::Values(Family{"xterm", "xterm-256color", family::xterm(), "2", "rgb:ffff/0000/0000"},
                      Family{"xterm_bar", "xterm-256color", with_cursor(family::xterm(), 6, "rgb:0000/0000/ffff"), "6",
                             "rgb:0000/0000/ffff"},
                      Family{"vte", "xterm-256color", family::vte(), "0", "rgb:ffff/ffff/ffff"},
                      // kitty's configured cursor is told as 1 and set by 0; its
                      // alternate screen has a cursor of its own, which is not the user's.
                      Family{"kitty", "xterm-kitty", family::kitty(), "0", "rgb:cccc/cccc/cccc"},
                      Family{"kitty_bar", "xterm-kitty", with_cursor(family::kitty(), 6, "rgb:0000/0000/ffff"), "6",
                             "rgb:0000/0000/ffff"},
                      Family{"kitty_blinking_block", "xterm-kitty",
                             with_cursor(family::kitty(), 1, "rgb:cccc/cccc/cccc"), "1", "rgb:cccc/cccc/cccc"},
                      Family{"urxvt", "rxvt-unicode-256color", family::urxvt(), "2", ""},
                      Family{"tmux", "tmux-256color", family::tmux(), "2", ""},
                      Family{"st", "st-256color", family::st(), "2", ""},
                      Family{"silent", "xterm-256color", family::silent(), "2", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// No start waits for the answers: the menu is drawn before they come, and
// answers that come too late are dropped, never typed, and change nothing.
TEST(Cursor, NoStartWaitsForTheAnswers) {
  SessionOptions options;
  options.answers = family::xterm();
  options.answers.delay = 1500ms;
  TerminalSession t(options);
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt, 1400ms)) << "the menu came before the answers";
  t.send("4");
  ASSERT_TRUE(t.wait_for_text("What is the message :"));
  t.wait_until([] { return false; }, 1700ms);  // the answers come meanwhile
  t.send("x\r");
  ASSERT_TRUE(t.wait_until([&] { return t.row(11) == "     <4> Message    = X"; })) << t.screen_text();
  t.send("6");
  ASSERT_EQ(t.wait_exit(), 0);
  EXPECT_TRUE(colours_set(t.output()).empty()) << "no colour without the one to give back";
  EXPECT_EQ(styles_sent(t.output()).back(), "2") << "the entry's own reset";
}

// A terminal answers the questions at once, while the shell's modes may
// still hold; its answers are read, never echoed onto the user's screen,
// where they would stay after the end ("^[[?64;1;2;...c" above the menu).
TEST(Cursor, TheAnswersAreNeverEchoed) {
  for (int round = 0; round < 20; ++round) {
    TerminalSession t;
    ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
    t.send("6");
    ASSERT_EQ(t.wait_exit(), 0);
    EXPECT_FALSE(t.screen_contains("^[")) << "round " << round << ":\n" << t.screen_text();
  }
}

// Only a terminal that is also the program's input can answer to it. With
// the keys from elsewhere the terminal is asked nothing: its answers would
// wait in its input and reach the shell as typed text after the end.
TEST(Cursor, KeysFromElsewhereAskTheTerminalNothing) {
  SessionOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", "exec \"$0\" </dev/null", program_under_test()};
  TerminalSession t(options);
  ASSERT_EQ(t.wait_exit(), 0);
  EXPECT_NE(t.output().find(kMenuPrompt), std::string::npos) << "the menu was drawn";
  EXPECT_EQ(t.output().find("\x1b[c"), std::string::npos) << "no question of the device attributes";
  EXPECT_EQ(t.output().find("\x1b]12;?"), std::string::npos) << "no question of the cursor colour";
  EXPECT_EQ(t.output().find("\x1bP$q q"), std::string::npos) << "no question of the cursor style";
}

// A stop that comes while the program gives the terminal back at its end
// waits until it has, and then neither the stop nor the continue after it
// touches the terminal: it stays the shell's, off the alternate screen.
// The terminal's output is held (as XOFF holds it) so that the program
// stays inside its giving back, with stops held, until the stop is sent.
TEST(Cursor, AStopWhileTheTerminalIsGivenBackLeavesItTheShells) {
  SessionOptions options;
  options.job_control = true;
  TerminalSession t(options);
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
  ASSERT_TRUE(t.wait_until_waiting_for_key());
  const std::string proc = "/proc/" + std::to_string(t.pid());
  const int terminal = open((proc + "/fd/1").c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(tcflow(terminal, TCOOFF), 0);
  t.send("6");
  // Asleep in a write to the terminal, with stops held (SIGTSTP is 20).
  const auto giving_back = [&] {
    const std::string status = read_file(proc + "/status");
    const std::size_t blocked = status.find("SigBlk:\t");
    return read_file(proc + "/syscall").rfind(std::to_string(SYS_write) + " 0x1 ", 0) == 0 &&
           blocked != std::string::npos &&
           (std::stoull(status.substr(blocked + 8, 16), nullptr, 16) & (1ULL << (SIGTSTP - 1))) != 0;
  };
  const bool held = wait_until_file(giving_back);
  t.signal(SIGTSTP);
  tcflow(terminal, TCOON);
  close(terminal);
  ASSERT_TRUE(held) << "never in its giving back";
  ASSERT_TRUE(wait_until_file([&] { return read_file(proc + "/stat").find(") T ") != std::string::npos; }));
  t.signal(SIGCONT);
  ASSERT_EQ(t.wait_exit(), 0);
  const std::string& out = t.output();
  const std::size_t left = out.rfind("\x1b[?1049l");
  ASSERT_NE(left, std::string::npos);
  EXPECT_EQ(out.find("\x1b[?1049h", left), std::string::npos) << "the alternate screen entered again";
  EXPECT_EQ(out.find("\x1b[?2004h", left), std::string::npos) << "bracketed paste turned on again";
  EXPECT_TRUE(t.screen_contains("<4> Message")) << "the last screen stays: " << t.screen_text();
}

// SIGTSTP gives the terminal back all of it before the stop: its modes,
// bracketed paste, keypad mode, the cursor's style and colour, the shell's
// screen; SIGCONT takes it again, asks again, and draws it anew.
TEST(Cursor, AStopGivesTheTerminalBackAndTheContinueTakesItAgain) {
  SessionOptions options;
  options.job_control = true;
  TerminalSession t(options);
  const std::string style_before = t.told_style();
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
  t.send("4ab");
  ASSERT_TRUE(t.wait_for_text("What is the message : ab"));
  ASSERT_TRUE(t.wait_until_waiting_for_key());
  t.settle(50ms);
  const std::size_t before = t.output().size();
  t.signal(SIGTSTP);
  const std::string stat = "/proc/" + std::to_string(t.pid()) + "/stat";
  ASSERT_TRUE(wait_until_file([&] { return read_file(stat).find(") T ") != std::string::npos; }));
  t.settle(100ms);
  const std::string stop = t.output().substr(before);
  EXPECT_TRUE(t.line_modes()) << "the shell's modes";
  EXPECT_NE(stop.find("\x1b[?2004l"), std::string::npos) << "bracketed paste off";
  EXPECT_NE(stop.find("\x1b[?1l"), std::string::npos) << "keypad mode off";
  EXPECT_NE(stop.find("\x1b[?1049l"), std::string::npos) << "the shell's screen";
  EXPECT_EQ(styles_sent(stop), std::vector<std::string>{"2"});
  EXPECT_EQ(colours_set(stop), std::vector<std::string>{"rgb:ffff/0000/0000"});
  EXPECT_EQ(t.told_style(), style_before);
  EXPECT_EQ(t.told_colour(), "rgb:ffff/0000/0000");
  EXPECT_FALSE(t.screen_contains("What is the message")) << t.screen_text();

  const std::size_t stopped = t.output().size();
  t.signal(SIGCONT);
  ASSERT_TRUE(t.wait_for_text("What is the message : ab")) << t.screen_text();
  ASSERT_TRUE(t.wait_until_waiting_for_key());
  t.settle(50ms);
  const std::string again = t.output().substr(stopped);
  EXPECT_FALSE(t.line_modes());
  EXPECT_NE(again.find("\x1b[?2004h"), std::string::npos) << "bracketed paste on";
  EXPECT_NE(again.find("\x1b]12;?"), std::string::npos) << "asked again";
  EXPECT_EQ(colours_set(again), std::vector<std::string>{"rgb:aa/aa/aa"});
  EXPECT_EQ(styles_sent(again), std::vector<std::string>{"4"});
  t.send("c\r");
  ASSERT_TRUE(t.wait_until([&] { return t.row(11) == "     <4> Message    = ABC"; })) << t.screen_text();
  t.send("6");
  ASSERT_EQ(t.wait_exit(), 0);
  EXPECT_EQ(colours_set(t.output()).back(), "rgb:ffff/0000/0000");
  EXPECT_EQ(styles_sent(t.output()).back(), "2");
  EXPECT_EQ(t.told_style(), style_before);
}

// In kitty, whose alternate screen has a cursor of its own, the cursor is
// asked about before the alternate screen is entered, at the start and
// again on a continue: what goes back is the user's bar, not the alternate
// screen's configured cursor.
TEST(Cursor, KittyGetsItsBarBackAfterAStopAndAtTheEnd) {
  SessionOptions options;
  options.job_control = true;
  options.term = "xterm-kitty";
  options.answers = with_cursor(family::kitty(), 6, "rgb:0000/0000/ffff");
  TerminalSession t(options);
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
  t.send("4ab");
  ASSERT_TRUE(t.wait_for_text("What is the message : ab"));
  ASSERT_TRUE(t.wait_until_waiting_for_key());
  t.settle(50ms);
  t.signal(SIGTSTP);
  const std::string stat = "/proc/" + std::to_string(t.pid()) + "/stat";
  ASSERT_TRUE(wait_until_file([&] { return read_file(stat).find(") T ") != std::string::npos; }));
  t.settle(100ms);
  EXPECT_EQ(t.told_style(), "6") << "stopped";
  EXPECT_EQ(t.told_colour(), "rgb:0000/0000/ffff") << "stopped";
  t.signal(SIGCONT);
  ASSERT_TRUE(t.wait_for_text("What is the message : ab")) << t.screen_text();
  ASSERT_TRUE(t.wait_until_waiting_for_key());
  t.settle(50ms);
  t.send("\r6");
  ASSERT_EQ(t.wait_exit(), 0);
  EXPECT_EQ(styles_sent(t.output()).back(), "6");
  EXPECT_EQ(t.told_style(), "6");
  EXPECT_EQ(t.told_colour(), "rgb:0000/0000/ffff");
}

}  // namespace
}  // namespace e2e
