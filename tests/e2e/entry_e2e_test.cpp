// SPDX-License-Identifier: MIT
// Line entry and the setting prompts on a pseudo-terminal.

#include <gtest/gtest.h>
#include <vterm.h>

#include "e2e/terminal_session.hpp"
#include "support/first_menu.hpp"

namespace e2e {
namespace {

using testing_support::kMenuPrompt;

// Drives the program through a pseudo-terminal and checks the screen, cursor and bells that its
// line entry leaves behind. Every test gets a fresh session, and a menu that never appears fails
// in SetUp, so the test body does not run. Each test opens a prompt with a menu key, waits for the
// label before typing, then polls for the last expected change before reading the rest of the
// screen. Rows and columns count from 0.
struct EntryOnTerminal : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(t.wait_for_text(kMenuPrompt)); }
  TerminalSession t;
};

TEST_F(EntryOnTerminal, CharacterPromptAndItsAnswerInTheMenu) {
  t.send("3");
  ASSERT_TRUE(t.wait_for_text("What is the printable set of characters (CHAR default) :"));
  EXPECT_EQ(t.row(18), "");
  EXPECT_EQ(t.row(19), "What is the printable set of characters (CHAR default) :");
  // The shape may arrive after the label's text, so it is polled for rather than read once.
  EXPECT_TRUE(t.wait_until([&] { return t.cursor_shape() == VTERM_PROP_CURSORSHAPE_UNDERLINE; }))
      << "a thin line in overwrite mode";
  EXPECT_TRUE(t.cursor_visible()) << "the cursor shows while the entry waits";
  EXPECT_EQ(t.cursor_row(), 19);
  // The label fills columns 0 to 55 and a blank follows, so typing starts at 57.
  EXPECT_EQ(t.cursor_column(), 57);
  t.send("\x1b[2~");  // Ins
  ASSERT_TRUE(t.wait_until([&] { return t.cursor_shape() == VTERM_PROP_CURSORSHAPE_BLOCK; }));
  t.send("#");
  ASSERT_TRUE(t.wait_for_text("CHAR default) : #"));
  t.send("\r");
  ASSERT_TRUE(t.wait_until([&] { return t.row(10) == "     <3> Character  = #"; })) << t.screen_text();
  EXPECT_FALSE(t.cursor_visible());
  EXPECT_EQ(t.row(19), "") << "the menu is drawn afresh";
}

TEST_F(EntryOnTerminal, MessageEchoKeepsTheCaseAndTheMenuShowsItUpperCased) {
  t.send("4");
  ASSERT_TRUE(t.wait_for_text("What is the message :"));
  EXPECT_EQ(t.cursor_column(), 22);
  // The DEL erases the "x". The literal is split because "\x7fd" would be read as one hex escape.
  t.send(
      "Hello worlx\x7f"
      "d");
  ASSERT_TRUE(t.wait_for_text("What is the message : Hello world"));
  t.send("\r");
  ASSERT_TRUE(t.wait_until([&] { return t.row(11) == "     <4> Message    = HELLO WORLD"; })) << t.screen_text();
}

TEST_F(EntryOnTerminal, MessageOf59CharactersMovesBelowItsLabel) {
  t.send("4");
  ASSERT_TRUE(t.wait_for_text("What is the message :"));
  const std::string typed(58, 'm');
  t.send(typed + "\r");
  // The menu label and its blank take 22 columns, so 58 more would end exactly at column 80; the
  // text still goes to the next row.
  ASSERT_TRUE(t.wait_until([&] { return t.row(12) == std::string(58, 'M'); })) << t.screen_text();
  EXPECT_EQ(t.row(11), "     <4> Message    =");
  EXPECT_EQ(t.row(14), "     <5> Print Message");
  EXPECT_EQ(t.row(17), "      Press key corresponding to function...");
}

TEST_F(EntryOnTerminal, LongEntryWrapsOnTheTerminal) {
  t.send("4");
  ASSERT_TRUE(t.wait_for_text("What is the message :"));
  t.send(std::string(100, 'w'));
  // 80 columns less 22 for the label leave 58 on the first row, so 100 characters put 42 on the
  // next.
  ASSERT_TRUE(t.wait_until([&] { return t.row(20) == std::string(42, 'w'); })) << t.screen_text();
  EXPECT_EQ(t.row(19), "What is the message : " + std::string(58, 'w'));
  EXPECT_EQ(t.cursor_row(), 20);
  EXPECT_EQ(t.cursor_column(), 42);
  t.send("\x1b[H\x1b[3~\x1b[3~");  // Home, Del, Del: the rest moves back over the boundary
  // 98 characters remain: 58 still fill the first row and 40 are left here.
  ASSERT_TRUE(t.wait_until([&] { return t.row(20) == std::string(40, 'w'); })) << t.screen_text();
}

TEST_F(EntryOnTerminal, CtrlCBreaksWithTheFarewellAndStatus0) {
  t.send("4");
  ASSERT_TRUE(t.wait_for_text("What is the message :"));
  // Two Lefts put the cursor on the "b", yet *Break* must follow the "c" and overwrite nothing.
  t.send("abc\x1b[D\x1b[D\x03");
  ASSERT_TRUE(t.wait_for_text("Hit any key to return to system")) << t.screen_text();
  EXPECT_EQ(t.row(19), "What is the message : abc*Break*");
  EXPECT_EQ(t.row(20), "Hit any key to return to system");
  EXPECT_FALSE(t.exited()) << "the farewell waits for a key";
  ASSERT_TRUE(t.wait_until_waiting_for_key()) << "past the pause";
  t.send("x");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_EQ(t.row(19), "What is the message : abc*Break*") << "the last screen stays";
  EXPECT_TRUE(t.line_modes());
}

TEST_F(EntryOnTerminal, RefusedKeysBeep) {
  t.send("4");
  ASSERT_TRUE(t.wait_for_text("What is the message :"));
  // The echo of the "z" behind them comes after any bell they give.
  t.send("a\x1b[A\x07z");
  ASSERT_TRUE(t.wait_for_text("What is the message : az"));
  // One bell for Up and one for Ctrl-G; neither leaves anything in the line.
  EXPECT_EQ(t.bells(), 2);
  t.send("\x14");  // Ctrl-T: the legend on the bottom line
  ASSERT_TRUE(t.wait_until([&] { return t.row(24).rfind("1       2", 0) == 0; })) << t.screen_text();
}

}  // namespace
}  // namespace e2e
