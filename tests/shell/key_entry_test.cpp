// SPDX-License-Identifier: MIT
#include "shell/key_entry.hpp"

#include <gtest/gtest.h>

#include "base/text.hpp"
#include "support/memory_platform.hpp"

namespace shell {
namespace {

// Feeds typed keys to the key and prompt functions and checks both what they return or store and
// what the screen shows. A test queues keys on the in-memory platform, then calls a function that
// reads them through the console. The console is built on the platform, so the platform must be
// declared before it. A fixture is made anew for each test, but the rows of a table share one, so
// the settings and the screen carry over from row to row.
struct KeyEntryTest : ::testing::Test {
  testing_support::MemoryPlatform platform;
  console::Console console{platform};
  EntryResult entry;
  banner::BannerSettings settings;
};

TEST_F(KeyEntryTest, WaitKeyUpperUpperCasesOnlyLowerCaseLetters) {
  // The codes next to the letters are the risky ones: "`" is 96, just below "a", and "{" is 123,
  // just above "z".
  const struct {
    std::string typed;
    std::string got;
  } cases[] = {{"a", "A"}, {"z", "Z"}, {"A", "A"}, {"`", "`"}, {"{", "{"}, {"5", "5"}, {"\x81", "\x81"}, {"\r", "\r"}};
  for (const auto& c : cases) {
    platform.type_text(c.typed);
    EXPECT_EQ(wait_key_upper(console, entry), c.got) << c.typed;
  }
  platform.type_extended(console::scan::kF1);
  // An extended key comes back as two characters, a zero and the scan code. The length is given
  // because a plain literal would end at the zero.
  EXPECT_EQ(wait_key_upper(console, entry), std::string("\0\x3b", 2));
  // 0 and the scan code of Alt-Q (16) must not be taken for a letter.
  platform.type_extended(16);
  EXPECT_EQ(wait_key_upper(console, entry), std::string("\0\x10", 2));
}

TEST_F(KeyEntryTest, WaitKeyUpperSleepsUntilAKeyArrives) {
  // No key is queued at the start, so the call has to wait; the key is typed only once it does.
  platform.on_idle = [&] { platform.type_text("q"); };
  EXPECT_EQ(wait_key_upper(console, entry), "Q");
  EXPECT_EQ(platform.waits, 1) << "one wait, no polling loop";
}

TEST_F(KeyEntryTest, ReadLineUpperKeepsTheEchoAsTyped) {
  platform.type_text("Mixed case 1,2 \x81\xe1!\r");
  EXPECT_EQ(read_line_upper(console, entry), "MIXED CASE 1,2 \x81\xe1!");
  EXPECT_EQ(console.screen().trimmed_line(1), "Mixed case 1,2 \x81\xe1!");
  // The same entry is used again: Enter alone must give an empty line, not what was left from the
  // one before.
  platform.type_text("\r");
  EXPECT_EQ(read_line_upper(console, entry), "");
}

TEST_F(KeyEntryTest, PrintCharPrompt) {
  // Only the exact word CHAR, in any case, or an empty line stores "CHAR". Anything else stores
  // its first character in upper case, so "chars" gives "C" and "  CHAR" a blank.
  const struct {
    std::string typed;
    std::string stored;
  } cases[] = {
      {"", "CHAR"},   {"char", "CHAR"}, {"ChAr", "CHAR"},  {"CHAR", "CHAR"}, {"chars", "C"},
      {"xyz", "X"},   {"*", "*"},       {"#hash", "#"},    {" ", " "},       {"  CHAR", " "},
      {"CHAR ", "C"}, {"x", "X"},       {"\x81u", "\x81"},
  };
  for (const auto& c : cases) {
    platform.type_text(c.typed + "\r");
    prompt_print_char(console, settings, entry);
    EXPECT_EQ(settings.print_char, c.stored) << '"' << c.typed << '"';
  }
}

TEST_F(KeyEntryTest, PrintCharPromptText) {
  console.write_text("menu");
  console.end_line();
  platform.type_text("#\r");
  prompt_print_char(console, settings, entry);
  EXPECT_EQ(console.screen().trimmed_line(2), "");
  EXPECT_EQ(console.screen().trimmed_line(3), std::string(kPrintCharPrompt) + "#");
  EXPECT_EQ(console.screen().cell(3, 58), '#') << "the 57-character prompt leaves the echo in column 58";
}

TEST_F(KeyEntryTest, MessagePrompt) {
  const struct {
    std::string typed;
    std::string stored;
  } cases[] = {
      {"", " "},
      {"hello world", "HELLO WORLD "},
      {"  hi  ", "  HI   "},
      {std::string(255, 'q'), std::string(255, 'Q') + " "},
  };
  for (const auto& c : cases) {
    platform.type_text(c.typed + "\r");
    prompt_message(console, settings, entry);
    EXPECT_EQ(settings.message, c.stored) << '"' << c.typed << '"';
  }
  // The settings still hold the last row: 255 typed characters and the added blank.
  EXPECT_EQ(settings.message.size(), 256u);
}

TEST_F(KeyEntryTest, MessagePromptText) {
  platform.type_text("hi\r");
  prompt_message(console, settings, entry);
  EXPECT_EQ(console.screen().trimmed_line(1), "");
  EXPECT_EQ(console.screen().trimmed_line(2), std::string(kMessagePrompt) + "hi");
  EXPECT_EQ(console.screen().cell(2, 23), 'h') << "the 22-character prompt leaves the echo in column 23";
  EXPECT_EQ(console.screen().cursor_line(), 3);
}

TEST(UpperCase, OnlyCodes97To122Change) {
  // Code 0 is left out, so each code stands one position below its value.
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  // Codes 97 to 122 stand at positions 96 to 121.
  std::string expected = all;
  expected.replace(96, 26, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(base::upper_case(all), expected);
  EXPECT_EQ(base::upper_case("`az{\x81\xe1\xff"), "`AZ{\x81\xe1\xff");
}

}  // namespace
}  // namespace shell
