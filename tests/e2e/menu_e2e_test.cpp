// SPDX-License-Identifier: MIT
// The program on a pseudo-terminal, read through a terminal emulator.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>

#include <csignal>

#include "e2e/terminal_session.hpp"
#include "support/first_menu.hpp"

namespace e2e {
namespace {

const std::vector<std::string> kFirstMenu = testing_support::shown_menu_lines();

using testing_support::kMenuPrompt;

TEST(MenuOnTerminal, FirstMenuIsDrawnExactlyWithHiddenCursor) {
  TerminalSession t;
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt)) << t.screen_text();
  EXPECT_FALSE(t.line_modes()) << "the terminal is in raw mode while the program runs";
  t.settle();
  for (int r = 0; r < 18; ++r) EXPECT_EQ(t.row(r), kFirstMenu[r]) << "row " << r;
  for (int r = 18; r < 25; ++r) EXPECT_EQ(t.row(r), "") << "row " << r;
  EXPECT_FALSE(t.cursor_visible());
}

TEST(MenuOnTerminal, TogglesRedrawWithOnlyTheDifference) {
  TerminalSession t;
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
  t.settle();
  t.reset_byte_count();
  t.send("1");
  ASSERT_TRUE(t.wait_for_text("Centered   = No"));
  t.settle();
  EXPECT_LT(t.bytes_received(), 100u) << "a toggle sends tens of bytes, not a screen";
  EXPECT_EQ(t.row(8), "     <1> Centered   = No");
  t.send("2");
  ASSERT_TRUE(t.wait_for_text("Width      = 132"));
  t.send("1");
  ASSERT_TRUE(t.wait_for_text("Centered   = Yes"));
  t.send("2");
  ASSERT_TRUE(t.wait_until([&] { return t.row(9) == "     <2> Width      = 80"; }));
  t.send("6");
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(MenuOnTerminal, IgnoredKeysSendNothing) {
  TerminalSession t;
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
  t.settle();
  t.reset_byte_count();
  t.send("0aA \r");
  t.send("\x1b");
  t.settle(200ms);
  t.send("\x1bOP\x1b[A\x1b[D\x1b[1;5C");
  t.settle(200ms);
  EXPECT_EQ(t.bytes_received(), 0u);
  t.send("7");
  t.settle();
  EXPECT_EQ(t.bytes_received(), 0u) << "a redraw of the same menu changes nothing on the terminal";
  EXPECT_EQ(t.row(16), "      Press key corresponding to function...");
}

TEST(MenuOnTerminal, ExitLeavesTheLastMenuAboveThePrompt) {
  TerminalSession t;
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
  t.send("2");
  ASSERT_TRUE(t.wait_for_text("= 132"));
  t.send("6");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_EQ(t.row(2), testing_support::kTitle);
  EXPECT_EQ(t.row(9), "     <2> Width      = 132");
  EXPECT_EQ(t.row(16), "      Press key corresponding to function...");
  EXPECT_EQ(t.cursor_row(), 18) << "the shell prompt comes right below the menu";
  EXPECT_EQ(t.cursor_column(), 0);
  EXPECT_TRUE(t.cursor_visible());
}

// A terminal that ignores the alternate screen (GNU screen's default) keeps
// the program's cells: the exit clears them in the terminal's own colours,
// and the last menu is shown again above the prompt.
TEST(MenuOnTerminal, ExitLeavesNoBandOfTheProgramsColours) {
  SessionOptions options;
  options.alternate_screen = false;
  TerminalSession t(options);
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
  EXPECT_FALSE(t.rows_with_a_background().empty()) << "the program's own black cells";
  t.send("6");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_TRUE(t.rows_with_a_background().empty()) << "rows " << ::testing::PrintToString(t.rows_with_a_background());
  EXPECT_TRUE(t.screen_contains(testing_support::kTitle + "\n")) << t.screen_text();
  EXPECT_EQ(t.row(t.cursor_row() - 2), "      Press key corresponding to function...") << t.screen_text();
}

TEST(MenuOnTerminal, ScreenBytesShowAsCp437Glyphs) {
  TerminalSession t;
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
  t.send("4");
  ASSERT_TRUE(t.wait_for_text("What is the message :"));
  t.send("\xe2\x98\xba\xc3\xbc\xc2\xa2\xe2\x96\x91\r");  // ☺ ü ¢ ░
  const std::string expected = "     <4> Message    = \xe2\x98\xba\xc3\xbc\xc2\xa2\xe2\x96\x91";
  EXPECT_TRUE(t.wait_until([&] { return t.row(11) == expected; })) << t.screen_text();
}

// A window too small for the text area shows a notice; keys typed meanwhile
// wait, and act once the menu they act on is shown.
// The waits are long: under load (a busy machine, one core) the program may
// take seconds to draw what a resize asks for.
TEST(MenuOnTerminal, SmallWindowGetsANoticeAndKeysWait) {
  SessionOptions options;
  options.rows = 20;
  options.columns = 70;
  TerminalSession t(options);
  ASSERT_TRUE(t.wait_for_text("80x24", 10s)) << t.screen_text();
  EXPECT_FALSE(t.screen_contains(kMenuPrompt));
  t.send("4hello\r5");
  ASSERT_TRUE(t.wait_until_waiting_for_key(10s));
  EXPECT_TRUE(t.screen_contains("80x24")) << "nothing acted: " << t.screen_text();
  EXPECT_EQ(read_file(t.directory() + "/LPT1.DOS"), "") << "nothing was printed";
  t.resize(24, 80);
  t.signal(SIGWINCH);
  ASSERT_TRUE(t.wait_for_text("     <4> Message    = HELLO", 10s)) << t.screen_text();
  ASSERT_TRUE(wait_until_file([&] { return !read_file(t.directory() + "/LPT1.DOS").empty(); }));
  t.resize(23, 100);
  t.signal(SIGWINCH);
  ASSERT_TRUE(t.wait_for_text("80x24", 10s));
  t.send("6");
  ASSERT_TRUE(t.wait_until_waiting_for_key(10s));
  EXPECT_FALSE(t.exited()) << "not even the way out acts unseen";
  t.resize(30, 100);
  t.signal(SIGWINCH);
  EXPECT_EQ(t.wait_exit(10s), 0);
}

// A key that comes with the new size, written to the terminal with no
// pause between them in either order, acts as soon as the menu is drawn:
// it waits for nothing else. The race, a hundred times.
TEST(MenuOnTerminal, AKeyThatComesWithTheResizeActsOnceTheMenuIsDrawn) {
  SessionOptions options;
  options.rows = 20;
  options.columns = 70;
  TerminalSession t(options);
  ASSERT_TRUE(t.wait_for_text("80x24", 10s)) << t.screen_text();
  for (int round = 0; round < 100; ++round) {
    if (round % 2 == 0) {
      t.send("1");
      t.resize(24, 80);
    } else {
      t.resize(24, 80);
      t.send("1");
    }
    const std::string centered = round % 2 == 0 ? "     <1> Centered   = No" : "     <1> Centered   = Yes";
    ASSERT_TRUE(t.wait_until([&] { return t.row(8) == centered; }, 10s)) << "round " << round << "\n"
                                                                         << t.screen_text();
    t.resize(20, 70);
    ASSERT_TRUE(t.wait_for_text("80x24", 10s)) << "round " << round << "\n" << t.screen_text();
  }
  t.send("\x03");
  EXPECT_EQ(t.wait_exit(), 0);
}

// Ctrl-C, alone of the keys, acts in the notice: it ends the program as a
// break does, with the terminal given back.
TEST(MenuOnTerminal, CtrlCEndsTheProgramInAWindowTooSmall) {
  for (const bool by_signal : {false, true}) {
    SessionOptions options;
    options.rows = 20;
    TerminalSession t(options);
    ASSERT_TRUE(t.wait_for_text("Ctrl-C ends the program.")) << t.screen_text();
    t.send("5");
    if (by_signal) {
      t.signal(SIGINT);  // Ctrl-Break from outside
    } else {
      t.send("\x03");
    }
    EXPECT_EQ(t.wait_exit(), 0) << by_signal;
    EXPECT_TRUE(t.line_modes());
    EXPECT_EQ(read_file(t.directory() + "/LPT1.DOS"), "") << "the 5 typed before it never acted";
  }
}

// The everyday terminal of 24 lines shows the text area; the bottom line
// shows over line 24 only while it holds the Ctrl-T legend.
TEST(MenuOnTerminal, TwentyFourLinesShowTheMenuAndTheLegendOverLine24) {
  SessionOptions options;
  options.rows = 24;
  TerminalSession t(options);
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt)) << t.screen_text();
  EXPECT_EQ(t.row(2), testing_support::kTitle);
  for (int i = 0; i < 4; ++i) t.send("4" + std::string(1, static_cast<char>('a' + i)) + "\r");
  t.send("4");
  ASSERT_TRUE(t.wait_for_text("What is the message :")) << t.screen_text();
  const std::string line24 = t.row(23);
  t.send("\x14");  // Ctrl-T
  ASSERT_TRUE(t.wait_until([&] { return t.row(23).rfind("1       2", 0) == 0; })) << t.screen_text();
  t.send("\x14");
  ASSERT_TRUE(t.wait_until([&] { return t.row(23) == line24; })) << t.screen_text();
  t.send("\r6");
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(MenuOnTerminal, UnknownTerminalTypeGetsPlainLines) {
  SessionOptions options;
  options.term = "no-such-terminal";
  TerminalSession t(options);
  ASSERT_TRUE(t.wait_for_text("cannot drive terminal type \"no-such-terminal\"")) << t.screen_text();
  ASSERT_TRUE(t.wait_for_text(testing_support::kTitle));
  t.send("6");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_TRUE(t.line_modes());
}

TEST(MenuOnTerminal, InterruptAtTheMenuIsAnIgnoredCtrlBreak) {
  TerminalSession t;
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
  t.signal(SIGINT);
  t.settle(200ms);
  EXPECT_FALSE(t.exited());
  t.send("1");
  ASSERT_TRUE(t.wait_for_text("Centered   = No"));
}

class EndBySignal : public ::testing::TestWithParam<int> {};

TEST_P(EndBySignal, GivesTheTerminalBack) {
  TerminalSession t;
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
  t.signal(GetParam());
  const int status = t.wait_exit();
  EXPECT_EQ(status, 128 + GetParam()) << "dies of the signal it was sent";
  EXPECT_TRUE(t.cursor_visible());
  EXPECT_TRUE(t.line_modes()) << "canonical input and echo are back";
}

// Every signal whose default action ends the process: the terminal is
// given back before the program dies of it.
INSTANTIATE_TEST_SUITE_P(Signals, EndBySignal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGSEGV, SIGABRT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                           SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS, SIGRTMIN));

}  // namespace
}  // namespace e2e
