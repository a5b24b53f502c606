// SPDX-License-Identifier: MIT
// Text from outside the program, made safe to show.

#include "base/text.hpp"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(VisibleText, ShowsControlsAndBrokenTextAndCutsBetweenCharacters) {
  const struct {
    std::string text;
    std::size_t limit;
    std::string shown;
  } cases[] = {
      {"Out of paper - tray 2", std::string::npos, "Out of paper - tray 2"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", std::string::npos, "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\x1b]0;owned\x07", std::string::npos, "^[]0;owned^G"},
      {"a\x7f"
       "b\n",
       std::string::npos, "a^?b^J"},
      {"\xc2\x9b"
       "31m",
       std::string::npos, "<9B>31m"},  // C1 CSI in UTF-8
      {"\x9b"
       "31m",
       std::string::npos, "\\x9B31m"},                         // C1 CSI as a lone byte
      {"\xc3", std::string::npos, "\\xC3"},                    // cut short
      {"\xc0\xaf", std::string::npos, "\\xC0\\xAF"},           // overlong '/'
      {"\xed\xa0\x80", std::string::npos, "\\xED\\xA0\\x80"},  // a surrogate
      {"ab\xc3\xa9", 3, "ab"},                                 // é does not fit whole
      {"ab\x1b", 3, "ab"},                                     // nor ^[
      {"abc", 3, "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(visible_text(c.text, c.limit), c.shown) << c.text;
}

// The decoder's edges: the first and last code point of each length, and
// what lies just beyond them (overlong forms, surrogates, beyond U+10FFFF);
// a sequence cut short, or with a byte that is no continuation, is none.
// A start that more bytes could complete is unfinished; one that no bytes
// could complete, and a whole one, are not.
TEST(Utf8, DecodesValidSequencesAndTellsAnUnfinishedStart) {
  const struct {
    std::string bytes;
    std::size_t length;
    char32_t cp;
  } sequences[] = {
      {"\xc2\x80", 2, 0x80},
      {"\xdf\xbf", 2, 0x7FF},
      {"\xc1\xbf", 0, 0},  // overlong
      {"\xe0\xa0\x80", 3, 0x800},
      {"\xe0\x9f\xbf", 0, 0},  // overlong
      {"\xed\x9f\xbf", 3, 0xD7FF},
      {"\xed\xa0\x80", 0, 0},  // a surrogate
      {"\xee\x80\x80", 3, 0xE000},
      {"\xef\xbf\xbf", 3, 0xFFFF},
      {"\xf0\x90\x80\x80", 4, 0x10000},
      {"\xf0\x8f\xbf\xbf", 0, 0},  // overlong
      {"\xf4\x8f\xbf\xbf", 4, 0x10FFFF},
      {"\xf4\x90\x80\x80", 0, 0},  // beyond U+10FFFF
      {"\xf5\x80\x80\x80", 0, 0},
      {"\xe2\x82", 0, 0},            // cut short
      {"\xe2\x28\xa1", 0, 0},        // no continuation
      {"\xe2\x82\xac!", 3, 0x20AC},  // what follows is not part of it
      {"A", 0, 0},
  };
  for (const auto& c : sequences) {
    char32_t cp = 0;
    const std::size_t length = utf8_sequence(c.bytes, cp);
    EXPECT_EQ(length, c.length) << testing::PrintToString(c.bytes);
    if (length != 0) {
      EXPECT_EQ(cp, c.cp) << testing::PrintToString(c.bytes);
    }
  }
  const struct {
    std::string bytes;
    bool unfinished;
  } starts[] = {
      {"\xc2", true},      {"\xe2", true},      {"\xe2\x82", true},  {"\xf0\x90\x80", true},
      {"\xe0\xa0", true},  {"\xe0\x9f", false}, {"\xed\xa0", false}, {"\xf0\x8f", false},
      {"\xf4\x90", false}, {"\xe2\x28", false}, {"\xc2\x80", false}, {"\x80", false},
      {"\xc0", false},     {"\xf5", false},     {"A", false},        {"", false},
  };
  for (const auto& c : starts) EXPECT_EQ(utf8_unfinished(c.bytes), c.unfinished) << testing::PrintToString(c.bytes);
}

// Every length of UTF-8, and nothing for what is no code point or does
// not fit: the one encoder the screen, the terminal's characters and the
// password share.
TEST(Utf8, EncodesEveryLengthWholeOrNotAtAll) {
  const struct {
    char32_t cp;
    std::string bytes;
  } cases[] = {
      {U'A', "A"},
      {0x7F, "\x7f"},
      {0x80, "\xc2\x80"},
      {U'\u00e9', "\xc3\xa9"},
      {0x7FF, "\xdf\xbf"},
      {0x800, "\xe0\xa0\x80"},
      {U'\u2588', "\xe2\x96\x88"},
      {0xFFFF, "\xef\xbf\xbf"},
      {0x10000, "\xf0\x90\x80\x80"},
      {U'\U0001F600', "\xf0\x9f\x98\x80"},
      {0x10FFFF, "\xf4\x8f\xbf\xbf"},
  };
  for (const auto& c : cases) {
    char out[4] = {};
    const std::size_t length = put_utf8(c.cp, out, sizeof out);
    EXPECT_EQ(std::string(out, length), c.bytes) << std::hex << static_cast<std::uint32_t>(c.cp);
    if (c.bytes.size() == 1) continue;  // the decoder reads only what is not ASCII
    char32_t back = 0;
    EXPECT_EQ(utf8_sequence(c.bytes, back), c.bytes.size());
    EXPECT_EQ(back, c.cp);
  }
  char out[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(put_utf8(0x110000, out, sizeof out), 0U);
  EXPECT_EQ(put_utf8(U'\u2588', out, 2), 0U) << "three bytes in a room of two";
  EXPECT_EQ(std::string(out, 4), "xxxx") << "nothing written";
}

// Numbers as the program writes them into helper arguments, IPP options
// and its reports: hexadecimal with zeros in front, and decimals with a '.'
// whatever the locale, rounded as printf rounds.
TEST(NumberTexts, HexadecimalAndFixedDecimals) {
  EXPECT_EQ(hex_digits(0, 2), "00");
  EXPECT_EQ(hex_digits(0x9B, 2), "9B");
  EXPECT_EQ(hex_digits(10, 4), "000A");
  EXPECT_EQ(hex_digits(0x12345, 4), "12345");
  EXPECT_EQ(hex_digits(0xFFFFFFFF, 0), "FFFFFFFF");
  EXPECT_EQ(hex_digits(0xAB, 2, true), "ab");
  EXPECT_EQ(fixed_decimals(595.2756, 2), "595.28");
  EXPECT_EQ(fixed_decimals(18.0, 2), "18.00");
  EXPECT_EQ(fixed_decimals(0.125, 2), "0.12");  // a tie, to even as printf does
  EXPECT_EQ(fixed_decimals(-1.5, 0), "-2");
  EXPECT_EQ(fixed_decimals(12.0 / 7.0, 4), "1.7143");
  EXPECT_EQ(fixed_decimals(1e300, 1).size(), 303U);
}

}  // namespace
}  // namespace base
