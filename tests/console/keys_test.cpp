// SPDX-License-Identifier: MIT
#include "console/keys.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace console {
namespace {

// The waiting keys as text: a character as itself, Ctrl-C as ^, Ctrl-Break
// as !, a pasted Ctrl-C as p.
std::deque<KeyEvent> keys_of(const std::string& text) {
  std::deque<KeyEvent> keys;
  for (const char c : text) {
    switch (c) {
      case '^': keys.push_back(KeyEvent::character(code::kBreak)); break;
      case '!': keys.push_back(KeyEvent::brk()); break;
      case 'p': keys.push_back(KeyEvent::pasted_character(code::kBreak, false)); break;
      default: keys.push_back(KeyEvent::character(static_cast<std::uint8_t>(c)));
    }
  }
  return keys;
}

TEST(TakeBreak, TakesTheOldestBreakAndDropsWhatWasTypedBeforeItWhereAsked) {
  const struct {
    const char* waiting;
    bool drop_before;
    bool taken;
    const char* left;
  } cases[] = {
      {"", true, false, ""},          {"12", true, false, "12"},
      {"p2", true, false, "p2"},  // pasted text is no break
      {"2^1", true, true, "1"},       {"2^1", false, true, "21"},
      {"2^^!1", true, true, "1"},    // a key held down, pressed twice
      {"2^1^3", true, true, "1^3"},  // the next break waits for the next look
      {"2^1^3", false, true, "21^3"}, {"!", true, true, ""},
  };
  for (const auto& c : cases) {
    std::deque<KeyEvent> keys = keys_of(c.waiting);
    EXPECT_EQ(take_break(keys, c.drop_before), c.taken) << c.waiting;
    EXPECT_EQ(keys, keys_of(c.left)) << c.waiting << (c.drop_before ? ", dropping" : ", keeping");
  }
}

TEST(HoldAtMost, DropsTheNewestKeysBeyondTheBoundButNeverABreak) {
  const struct {
    const char* waiting;
    std::size_t held;
    const char* left;
  } cases[] = {
      {"123", 3, "123"}, {"12345", 3, "123"}, {"1234^5!6", 3, "123^!"}, {"^2345", 2, "^2"}, {"", 0, ""},
  };
  for (const auto& c : cases) {
    std::deque<KeyEvent> keys = keys_of(c.waiting);
    hold_at_most(keys, c.held);
    EXPECT_EQ(keys, keys_of(c.left)) << c.waiting << " within " << c.held;
  }
}

}  // namespace
}  // namespace console
