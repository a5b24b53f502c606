// SPDX-License-Identifier: MIT
// Pasted text on a terminal that brackets it: typed in a line entry,
// nowhere a key.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>

#include "e2e/terminal_session.hpp"
#include "support/first_menu.hpp"

namespace e2e {
namespace {

using testing_support::kMenuPrompt;

std::string pasted(const std::string& text) { return "\x1b[200~" + text + "\x1b[201~"; }

struct PasteOnTerminal : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
    // All of the first screen, before anything is counted.
    ASSERT_TRUE(t.wait_until_waiting_for_key());
    t.settle(50ms);
    ASSERT_NE(t.output().find("\x1b[?2004h"), std::string::npos) << "xterm takes bracketed paste";
  }
  TerminalSession t;
};

// A paste of "hello", a newline and "6" at the menu: no key acts, not even
// the 6 that would end the program.
TEST_F(PasteOnTerminal, AtTheMenuNothingActs) {
  t.reset_byte_count();
  t.send(pasted("4hello\r6\n"));
  ASSERT_TRUE(t.wait_until_waiting_for_key());
  t.settle(100ms);
  EXPECT_FALSE(t.exited());
  EXPECT_EQ(t.bytes_received(), 0u) << "the menu did not change";
  t.send("6");
  EXPECT_EQ(t.wait_exit(), 0);
}

// In an entry the paste is typed: its newline ends nothing, its escape and
// control characters are dropped (but for Ctrl-A, which an entry types as
// its glyph), and Enter, typed, ends the entry.
TEST_F(PasteOnTerminal, InAnEntryItIsTyped) {
  t.send("4");
  ASSERT_TRUE(t.wait_for_text("What is the message :"));
  t.send(pasted("hello\r\n6 \x1b[A\x01world\x03"));
  ASSERT_TRUE(t.wait_for_text("What is the message : hello6 [A\xe2\x98\xbaworld")) << t.screen_text();
  EXPECT_FALSE(t.exited()) << "a pasted Ctrl-C is no break";
  t.send("\r");
  ASSERT_TRUE(t.wait_until([&] { return t.row(11) == "     <4> Message    = HELLO6 [A\xe2\x98\xbaWORLD"; }))
      << t.screen_text();
  t.send("6");
  EXPECT_EQ(t.wait_exit(), 0);
}

// A paste larger than the entry stops at 255 characters with one bell.
TEST_F(PasteOnTerminal, OverTheLimitItStopsWithOneBell) {
  t.send("4");
  ASSERT_TRUE(t.wait_for_text("What is the message :"));
  const int bells = t.bells();
  t.send(pasted(std::string(300, 'x')));
  ASSERT_TRUE(t.wait_for_text(std::string(58, 'x')));
  ASSERT_TRUE(t.wait_until_waiting_for_key());
  t.settle(100ms);
  EXPECT_EQ(t.bells(), bells + 1);
  t.send("\r");
  const std::string message = std::string(80, 'X') + "\n" + std::string(80, 'X') + "\n" + std::string(80, 'X') + "\n" +
                              std::string(15, 'X') + "\n";
  EXPECT_TRUE(t.wait_until([&] { return t.screen_contains(message); }))
      << "255 characters and the final blank: " << t.screen_text();
  t.send("6");
  EXPECT_EQ(t.wait_exit(), 0);
}

// At the error report a paste is no answer: neither the "C" in it nor any
// other character quits or goes on.
TEST_F(PasteOnTerminal, AtTheErrorPromptNothingActs) {
  ASSERT_EQ(mkdir((t.directory() + "/LPT1.DOS").c_str(), 0755), 0);  // error 75
  t.send("5");
  ASSERT_TRUE(t.wait_for_text("Press 'C' to continue, anything to quit."));
  t.send(pasted("Cq"));
  ASSERT_TRUE(t.wait_until_waiting_for_key());
  t.settle(100ms);
  EXPECT_FALSE(t.screen_contains("Program stopped")) << t.screen_text();
  EXPECT_EQ(t.row(0), "") << "nor did the menu come back";
  t.send("c");
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
  t.send("6");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_NE(t.output().rfind("\x1b[?2004l"), std::string::npos) << "bracketed paste off at the end";
}

// A paste whose end mark never comes (one cut short, a stray start mark)
// ends after a second with no bytes: then keys act again, and Ctrl-C is
// Ctrl-C.
TEST_F(PasteOnTerminal, APasteCutShortEndsAfterASecond) {
  t.send("4");
  ASSERT_TRUE(t.wait_for_text("What is the message :"));
  t.send("\x1b[200~cut");
  ASSERT_TRUE(t.wait_for_text("What is the message : cut"));
  std::this_thread::sleep_for(1300ms);
  t.send("\x03");
  ASSERT_TRUE(t.wait_for_text("*Break*", 5s)) << t.screen_text();
}

// Where the program did not turn bracketed paste on, the start mark is no
// paste: the keys after it act.
TEST(PasteElsewhere, AStartMarkThatWasNotAskedForIsNoPaste) {
  SessionOptions options;
  options.term = "screen-256color";
  TerminalSession t(options);
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
  ASSERT_TRUE(t.wait_until_waiting_for_key());
  t.send("\x1b[200~6");
  EXPECT_EQ(t.wait_exit(), 0) << "the 6 ended the program";
}

}  // namespace
}  // namespace e2e
