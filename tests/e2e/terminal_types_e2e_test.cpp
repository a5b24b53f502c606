// SPDX-License-Identifier: MIT
// The program under each terminal type users have: the screen through the
// emulator, and the keys as that type's terminfo entry spells them.

#include <gtest/gtest.h>

#include "e2e/terminal_session.hpp"
#include "support/first_menu.hpp"
#include "support/terminfo.hpp"

namespace e2e {
namespace {

using testing_support::kMenuPrompt;

class TerminalType : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    caps = testing_support::terminfo(GetParam());
    ASSERT_FALSE(caps.empty()) << "no terminfo entry for " << GetParam();
    SessionOptions options;
    options.term = GetParam();
    t = std::make_unique<TerminalSession>(options);
    ASSERT_TRUE(t->wait_for_text(kMenuPrompt)) << t->screen_text();
  }
  std::string key(const std::string& cap) const { return caps.at(cap); }

  std::map<std::string, std::string> caps;
  std::unique_ptr<TerminalSession> t;
};

TEST_P(TerminalType, MenuTogglesAndExit) {
  EXPECT_EQ(t->row(2), testing_support::kTitle);
  EXPECT_EQ(t->row(9), "     <2> Width      = 80");
  EXPECT_EQ(t->row(16), "      Press key corresponding to function...");
  t->send("2");
  ASSERT_TRUE(t->wait_until([&] { return t->row(9) == "     <2> Width      = 132"; })) << t->screen_text();
  // Function and cursor keys at the menu are ignored.
  t->send(key("kf1") + key("kf12") + key("kcuu1") + key("khome"));
  t->settle();
  EXPECT_EQ(t->row(9), "     <2> Width      = 132");
  t->send("6");
  EXPECT_EQ(t->wait_exit(), 0);
  EXPECT_TRUE(t->line_modes());
  EXPECT_TRUE(t->screen_contains("     <2> Width      = 132"));
}

TEST_P(TerminalType, EditingKeysInALineEntry) {
  t->send("4");
  ASSERT_TRUE(t->wait_for_text("What is the message :"));
  // abcd, Home, Del, End, Left, X (overwrite), Home, Ins, Y (insert): YbcX
  t->send("abcd" + key("khome") + key("kdch1") + key("kend") + key("kcub1") + "X" + key("khome") + key("kich1") + "Y");
  ASSERT_TRUE(t->wait_for_text("What is the message : YbcX")) << t->screen_text();
  // F1 is ignored without a beep; a modified F-key, Alt-A and PgUp are
  // refused with one. The echo of the letter typed behind them comes after
  // any bell they give.
  const int bells = t->bells();
  t->send(key("kf1") + "Q");
  ASSERT_TRUE(t->wait_for_text("What is the message : YQbcX")) << t->screen_text();
  EXPECT_EQ(t->bells(), bells);
  const std::string shift_f1 = caps.count("kf13") != 0 ? key("kf13") : "";
  t->send(shift_f1 +
          "\x1b"
          "a" +
          key("kpp") + "R");
  ASSERT_TRUE(t->wait_for_text("What is the message : YQRbcX")) << t->screen_text();
  EXPECT_EQ(t->bells(), bells + (shift_f1.empty() ? 2 : 3));
  t->send("\r");
  ASSERT_TRUE(t->wait_until([&] { return t->row(11) == "     <4> Message    = YQRBCX"; })) << t->screen_text();
}

TEST_P(TerminalType, LoneEscClearsTheLine) {
  t->send("4typed");
  ASSERT_TRUE(t->wait_for_text("What is the message : typed"));
  t->send("\x1b");
  ASSERT_TRUE(t->wait_until([&] { return t->row(19) == "What is the message :"; }, 1s)) << t->screen_text();
  t->send("ok\r");
  ASSERT_TRUE(t->wait_until([&] { return t->row(11) == "     <4> Message    = OK"; })) << t->screen_text();
}

INSTANTIATE_TEST_SUITE_P(Types, TerminalType,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen-256color", "linux"),
                         [](const auto& info) { return testing_support::test_name_of(info.param); });

}  // namespace
}  // namespace e2e
