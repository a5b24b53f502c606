// SPDX-License-Identifier: MIT
// Pasted text on a terminal that brackets it: typed in a line entry,
// nowhere a key.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/terminal_session.hpp"
#include "support/first_menu.hpp"
#include "support/scripted_printer.hpp"

namespace e2e {
namespace {

using testing_support::kMenuPrompt;

std::string pasted(const std::string& text) { return "\x1b[200~" + text + "\x1b[201~"; }

// The seed of the pieces' cuts and gaps: new each run, told on failure,
// and VELLOMAR_TEST_SEED plays a run again.
unsigned test_seed() {
  const char* given = std::getenv("VELLOMAR_TEST_SEED");
  return given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
}

// A paste as a terminal, tmux or a network may hand it over: in two to
// four pieces, cut anywhere behind "ESC [ 2" (where no key could start),
// the end mark included, with 1 ms to 900 ms between the pieces. The
// screen is read meanwhile.
std::string send_in_pieces(TerminalSession& t, const std::string& text, std::mt19937& random) {
  const std::string bytes = pasted(text);
  std::uniform_int_distribution<std::size_t> cut(3, bytes.size() - 1);
  std::uniform_int_distribution<int> gap(1, 900);
  std::uniform_int_distribution<int> cuts(1, 3);
  std::vector<std::size_t> at;
  for (int n = cuts(random); n > 0; --n) at.push_back(cut(random));
  std::sort(at.begin(), at.end());
  at.push_back(bytes.size());
  std::string told = "pieces";
  std::size_t from = 0;
  for (const std::size_t to : at) {
    if (to == from) continue;
    if (from != 0) {
      const int ms = gap(random);
      told += " | " + std::to_string(ms) + " ms | ";
      t.wait_until([] { return false; }, std::chrono::milliseconds(ms));
    }
    t.send(bytes.substr(from, to - from));
    told += std::to_string(to - from);
    from = to;
  }
  return told;
}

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

// A paste in pieces, with gaps of up to 900 ms between them, is one paste:
// at the menu nothing of it acts, in an entry all of it is typed and its
// newline ends nothing, at the error report it is no answer.
TEST_F(PasteOnTerminal, InPiecesAtTheMenuNothingActs) {
  const unsigned seed = test_seed();
  std::mt19937 random(seed);
  for (int round = 0; round < 3; ++round) {
    t.reset_byte_count();
    const std::string how = send_in_pieces(t, "4hello\r61\n26", random);
    ASSERT_TRUE(t.wait_until_waiting_for_key());
    t.settle(100ms);
    ASSERT_FALSE(t.exited()) << "seed " << seed << ", " << how;
    ASSERT_EQ(t.bytes_received(), 0u) << "the menu did not change; seed " << seed << ", " << how;
  }
  t.send("6");
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST_F(PasteOnTerminal, InPiecesInAnEntryItIsTyped) {
  const unsigned seed = test_seed();
  std::mt19937 random(seed);
  t.send("4");
  ASSERT_TRUE(t.wait_for_text("What is the message :"));
  std::string typed;
  for (int round = 0; round < 3; ++round) {
    const std::string how = send_in_pieces(t, "ab\r6\n", random);
    typed += "ab6";
    ASSERT_TRUE(t.wait_for_text("What is the message : " + typed)) << "seed " << seed << ", " << how << "\n"
                                                                   << t.screen_text();
    ASSERT_FALSE(t.exited()) << "seed " << seed << ", " << how;
  }
  t.send("\r");
  ASSERT_TRUE(t.wait_until([&] { return t.row(11) == "     <4> Message    = AB6AB6AB6"; })) << t.screen_text();
  t.send("6");
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST_F(PasteOnTerminal, InPiecesAtTheErrorReportNothingActs) {
  const unsigned seed = test_seed();
  std::mt19937 random(seed);
  ASSERT_EQ(mkdir((t.directory() + "/LPT1.DOS").c_str(), 0755), 0);  // error 75
  t.send("5");
  ASSERT_TRUE(t.wait_for_text("Press 'C' to continue, anything to quit."));
  for (int round = 0; round < 3; ++round) {
    const std::string how = send_in_pieces(t, "xCq\r", random);
    ASSERT_TRUE(t.wait_until_waiting_for_key());
    t.settle(100ms);
    ASSERT_FALSE(t.screen_contains("Program stopped")) << "seed " << seed << ", " << how << "\n" << t.screen_text();
    ASSERT_EQ(t.row(0), "") << "nor did the menu come back; seed " << seed << ", " << how;
  }
  t.send("c");
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
  t.send("6");
  EXPECT_EQ(t.wait_exit(), 0);
}

// A paste longer than the bound: the rest of it is still paste, dropped,
// and nothing is said of it on the screen.
TEST_F(PasteOnTerminal, PastTheBoundTheRestIsDroppedQuietly) {
  t.reset_byte_count();
  t.send(pasted(std::string(70 * 1024, 'x') + "\r6\r61"));
  ASSERT_TRUE(t.wait_until_waiting_for_key());
  t.settle(200ms);
  EXPECT_FALSE(t.exited());
  EXPECT_EQ(t.bytes_received(), 0u) << t.screen_text();
  t.send("1");
  ASSERT_TRUE(t.wait_for_text("Centered   = No")) << "keys after the paste act";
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
  options.term = "vt220";
  TerminalSession t(options);
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
  ASSERT_TRUE(t.wait_until_waiting_for_key());
  t.send("\x1b[200~6");
  EXPECT_EQ(t.wait_exit(), 0) << "the 6 ended the program";
}

// A paste of more keys than the program holds, during a print job that the
// printer holds, hides no Ctrl-C behind it: the job is given up (error
// 24), the pasted keys go with it, and the menu goes on.
TEST(PasteDuringAJob, HidesNoCtrlCBehindIt) {
  using Answer = testing_support::ScriptedPrinter::Answer;
  testing_support::ScriptedPrinter printer;
  printer.script("Create-Job", {Answer::closing(Answer::Connection::Stall), Answer{}});
  SessionOptions options;
  options.args = {"-P", printer.uri(), "--format=raw"};
  TerminalSession t(options);
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
  t.send("5");
  ASSERT_TRUE(printer.wait_until_asked("Create-Job", 1, 20s));
  t.send(pasted(std::string(3 * 4096, 'x')) + "\x03");
  ASSERT_TRUE(t.wait_for_text("** Syntax Error, ERR# 24", 5s)) << t.screen_text();
  t.send("C");
  ASSERT_TRUE(t.wait_until([&] { return !t.screen_contains("ERR#") && t.screen_contains(kMenuPrompt); }));
  t.send("6");
  EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
}  // namespace e2e
