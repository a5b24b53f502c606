// SPDX-License-Identifier: MIT
#include "banner/band_layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/marked_blanks.hpp"

namespace banner {
namespace {

// "·" stands for a blank in the cases below.
std::string b(const std::string& text) { return testing_support::unmark_blanks(text); }

// Turns the width into a capacity first, as lay_out_bands counts characters and not columns. Each
// chunk is copied out of the callback, in the order given.
std::vector<std::string> chunks_of(const std::string& message, std::int16_t width, bool centered) {
  std::vector<std::string> chunks;
  lay_out_bands(message, band_capacity(width), centered, [&](const std::string& c) { chunks.push_back(c); });
  return chunks;
}

// The cases fix where a message is cut. "HELLO WORLD " is 12 characters, over the 11 of width 80,
// so it is cut at the last blank among the first 11; at 132 it fits whole and loses its final
// blank. With no blank among the first 11 the cut is hard, and a blank right after it opens the
// next chunk, as in "·LMN". Trailing blanks go, but a chunk of blanks keeps one.
TEST(BandLayout, CuttingRuleTable) {
  const struct {
    std::string message;
    std::int16_t width;
    bool centered;
    std::vector<std::string> chunks;
  } cases[] = {
      {"HI·", 80, false, {"HI"}},
      {"HI·", 80, true, {"····HI·····"}},
      {"HI·", 132, true, {"········HI········"}},
      {"·", 80, false, {"·"}},
      {"·", 80, true, {"···········"}},
      {"····", 80, false, {"·"}},
      {"HELLO·WORLD·", 80, false, {"HELLO", "WORLD"}},
      {"HELLO·WORLD·", 80, true, {"···HELLO···", "···WORLD···"}},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ·", 80, false, {"ABCDEFGHIJK", "LMNOPQRSTUV", "WXYZ"}},
      {"ABCDEFGHIJK·", 80, false, {"ABCDEFGHIJK", "·"}},
      {"ABCDEFGHIJK·", 132, false, {"ABCDEFGHIJK"}},
      {"ABCDEFGHIJKLMNOPQR·", 132, false, {"ABCDEFGHIJKLMNOPQR", "·"}},
      {"ABCDEFGHIJK·LMN·", 80, false, {"ABCDEFGHIJK", "·LMN"}},
      {"ABCDEFGHIJ···KL·", 80, false, {"ABCDEFGHIJ", "··KL"}},
      {"ABCDEFGHIJ···KL·", 80, true, {"ABCDEFGHIJ·", "·····KL····"}},
      {"AB···CDEFGHIJKLMN·", 80, false, {"AB", "CDEFGHIJKLM", "N"}},
      {"···HI·", 80, false, {"···HI"}},
      {"ABCDEFGHIJK············X·", 80, false, {"ABCDEFGHIJK", "·", "·X"}},
      {"THE·QUICK·BROWN·FOX·JUMPS·OVER·THE·LAZY·DOG·",
       132,
       false,
       {"THE·QUICK·BROWN", "FOX·JUMPS·OVER", "THE·LAZY·DOG"}},
      {"ABCDEFGHIJKLMNOPQR·STU·", 132, false, {"ABCDEFGHIJKLMNOPQR", "·STU"}},
      {"HELLO·WORLD·", 200, false, {"HELLO·WORLD"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> expected;
    for (const auto& chunk : c.chunks) expected.push_back(b(chunk));
    EXPECT_EQ(chunks_of(b(c.message), c.width, c.centered), expected) << c.message << " width " << c.width;
  }
}

// The message is 256 characters: 23 hard cuts of 11 take 253 and leave "WW ", whose final blank is
// dropped.
TEST(BandLayout, LongestMessageIsCutHardInto24Chunks) {
  const std::string message = std::string(255, 'W') + " ";
  const auto chunks = chunks_of(message, 80, false);
  ASSERT_EQ(chunks.size(), 24u);
  for (int i = 0; i < 23; ++i) EXPECT_EQ(chunks[i], std::string(11, 'W'));
  EXPECT_EQ(chunks[23], "WW");
}

TEST(BandLayout, CenteredChunksAlwaysHaveTheCapacity) {
  for (const std::int16_t width : {80, 132}) {
    // The words grow in length and the last is longer than 18, so at both widths the check meets
    // chunks cut at a blank and chunks cut hard.
    for (const auto& chunk : chunks_of("A BB CCC DDDD EEEEE FFFFFF GGGGGGG HHHHHHHHHHHHHHHHHHHHHHHH ", width, true))
      EXPECT_EQ(chunk.size(), static_cast<std::size_t>(band_capacity(width)));
  }
}

// An odd spare blank goes to the right: 11 - 2 = 9 gives 4 on the left and 5 on the right. Of a
// longer fill text only the first character is used, a text that already fills the width is
// unchanged, and an empty one gives fill alone.
TEST(BandLayout, CenterText) {
  EXPECT_EQ(center_text("HI", 11, " "), "    HI     ");
  EXPECT_EQ(center_text("HI", 18, "*-"), "********HI********");
  EXPECT_EQ(center_text("ABCDEFGHIJK", 11, " "), "ABCDEFGHIJK");
  EXPECT_EQ(center_text("", 3, "."), "...");
}

// A width of 100, which the menu does not offer, takes the larger capacity.
TEST(BandLayout, Capacity) {
  EXPECT_EQ(band_capacity(80), 11);
  EXPECT_EQ(band_capacity(132), 18);
  EXPECT_EQ(band_capacity(100), 18);
}

}  // namespace
}  // namespace banner
