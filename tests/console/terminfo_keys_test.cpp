// SPDX-License-Identifier: MIT
// The key strings of the terminal types users have, taken from their
// terminfo entries (infocmp), decoded into PC keystrokes.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "console/key_decoder.hpp"
#include "support/terminfo.hpp"

namespace console {
namespace {

// The keystroke each capability must give on this terminal type.
std::map<std::string, std::uint8_t> expected_keys(const std::string& type) {
  std::map<std::string, std::uint8_t> keys = {
      {"kcuu1", scan::kUp},        {"kcud1", scan::kDown},     {"kcub1", scan::kLeft},    {"kcuf1", scan::kRight},
      {"khome", scan::kHome},      {"kend", scan::kEnd},       {"kpp", scan::kPgUp},      {"knp", scan::kPgDn},
      {"kich1", scan::kIns},       {"kdch1", scan::kDel},      {"kcbt", scan::kShiftTab}, {"kLFT5", scan::kCtrlLeft},
      {"kRIT5", scan::kCtrlRight}, {"kHOM5", scan::kCtrlHome}, {"kEND5", scan::kCtrlEnd}, {"kPRV5", scan::kCtrlPgUp},
      {"kNXT5", scan::kCtrlPgDn},
  };
  auto f = [](int n, int base_low, int base_high) {
    return static_cast<std::uint8_t>(n <= 10 ? base_low + n - 1 : base_high + n - 11);
  };
  for (int n = 1; n <= 12; ++n) keys["kf" + std::to_string(n)] = f(n, 59, 133);
  if (type == "linux") {
    // The console's F13-F20 are Shift-F3 to Shift-F10.
    for (int n = 13; n <= 20; ++n) keys["kf" + std::to_string(n)] = f(n - 10, 84, 135);
  } else {
    for (int n = 1; n <= 12; ++n) {
      keys["kf" + std::to_string(12 + n)] = f(n, 84, 135);   // Shift
      keys["kf" + std::to_string(24 + n)] = f(n, 94, 137);   // Ctrl
      keys["kf" + std::to_string(48 + n)] = f(n, 104, 139);  // Alt
    }
  }
  return keys;
}

class TerminfoKeys : public ::testing::TestWithParam<std::string> {};

TEST_P(TerminfoKeys, EveryKeyStringGivesItsPcKeystroke) {
  const auto caps = testing_support::terminfo(GetParam());
  ASSERT_FALSE(caps.empty()) << "no terminfo entry for " << GetParam();
  int checked = 0;
  for (const auto& [cap, scan_code] : expected_keys(GetParam())) {
    const auto it = caps.find(cap);
    if (it == caps.end()) continue;
    const auto keys = decode_keys(it->second);
    ASSERT_EQ(keys.size(), 1u) << GetParam() << " " << cap;
    EXPECT_EQ(keys[0], KeyEvent::extended(scan_code)) << GetParam() << " " << cap << " gives " << int(keys[0].code);
    ++checked;
  }
  EXPECT_GE(checked, 23) << "F1-F12 and the editing keys at least";
  // Shift+Ctrl and Shift+Alt with a function key have no PC keystroke.
  for (const char* cap : {"kf37", "kf48", "kf61"}) {
    const auto it = caps.find(cap);
    if (it != caps.end()) {
      EXPECT_TRUE(decode_keys(it->second).empty()) << GetParam() << " " << cap;
    }
  }
  // Backspace, a lone Esc and Alt with a letter look the same everywhere.
  if (caps.count("kbs") != 0) {
    EXPECT_EQ(decode_keys(caps.at("kbs")), std::vector<KeyEvent>{KeyEvent::character(8)});
  }
  EXPECT_EQ(decode_keys("\x1b"), std::vector<KeyEvent>{KeyEvent::character(27)});
  EXPECT_EQ(decode_keys("\x1bx"), std::vector<KeyEvent>{KeyEvent::extended(45)});
}

INSTANTIATE_TEST_SUITE_P(Types, TerminfoKeys,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen-256color", "linux"),
                         [](const auto& info) { return testing_support::test_name_of(info.param); });

}  // namespace
}  // namespace console
