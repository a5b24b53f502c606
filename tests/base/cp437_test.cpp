// SPDX-License-Identifier: MIT
#include "base/cp437.hpp"

#include <gtest/gtest.h>

namespace base::cp437 {
namespace {

// Pins code page 437 in both directions, byte to code point and back, and then whole strings to
// UTF-8, with control codes standing for the pictures a screen shows, so 7 is a bullet.
TEST(Cp437, GlyphsOfControlAndHighCodes) {
  EXPECT_EQ(to_unicode(0), U' ');
  EXPECT_EQ(to_unicode(1), U'\u263A');
  EXPECT_EQ(to_unicode(7), U'\u2022');
  EXPECT_EQ(to_unicode(27), U'\u2190');
  EXPECT_EQ(to_unicode(65), U'A');
  EXPECT_EQ(to_unicode(127), U'\u2302');
  EXPECT_EQ(to_unicode(129), U'\u00FC');
  EXPECT_EQ(to_unicode(155), U'\u00A2');
  EXPECT_EQ(to_unicode(176), U'\u2591');
  EXPECT_EQ(to_unicode(219), U'\u2588');
  EXPECT_EQ(to_unicode(255), U'\u00A0');
}

TEST(Cp437, EveryCodeHasAVisibleGlyphThatMapsBack) {
  // Starts at 1 because code 0 shows as the same blank as 32, and a code point can map back to one
  // byte only.
  for (int code = 1; code < 256; ++code) {
    const char32_t glyph = to_unicode(static_cast<std::uint8_t>(code));
    EXPECT_GE(glyph, U' ') << code;
    EXPECT_NE(glyph, U'\u007F') << code;
    EXPECT_EQ(from_unicode(glyph), code) << code;
  }
  EXPECT_FALSE(from_unicode(U'\u20AC').has_value());  // the euro sign is not in CP437
  EXPECT_FALSE(from_unicode(U'\n').has_value());
}

TEST(Cp437, Utf8OfScreenBytes) {
  EXPECT_EQ(to_utf8("A\x01\xB0"), "A\xE2\x98\xBA\xE2\x96\x91");
  EXPECT_EQ(to_utf8(std::string("\0", 1)), " ");
}

}  // namespace
}  // namespace base::cp437
