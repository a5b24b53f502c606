// SPDX-License-Identifier: MIT
#include "banner/glyph_font.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/marked_blanks.hpp"

namespace banner {
namespace {

using testing_support::unmark_blanks;

// A table of GlyphText's layout whose every item names its own glyph and
// row, with a separator and a blank inside the quotes: "07,3 " is row 3 of
// glyph 7.
std::string item_of(int glyph, int row) {
  // Two digits, a comma, one digit and a blank make 5 characters, the width of a glyph row, and
  // the terminator still fits.
  char item[8];
  std::snprintf(item, sizeof item, "%02d,%d ", glyph, row);
  return item;
}

// Six blocks of five lines with eight items each cover 6 * 8 = 48 glyphs. A line holds one row of
// eight neighbouring glyphs, so the five rows of a glyph lie on five successive lines.
std::string synthetic_glyph_text() {
  std::string text;
  for (int block = 0; block < 6; ++block) {
    for (int row = 1; row <= 5; ++row) {
      text += ' ';
      // In block 2 the item at i = 3 belongs to glyph 8 * 2 + 3 + 1 = 20. The commas between items
      // stand outside the quotes, the one from item_of inside.
      for (int i = 0; i < 8; ++i) text += (i > 0 ? ",\"" : "\"") + item_of(8 * block + i + 1, row) + "\"";
      text += '\n';
    }
  }
  return text;
}

TEST(GlyphFont, LoadFontReadsBlocksOfEightGlyphsRowByRow) {
  const GlyphFont font = load_font(synthetic_glyph_text());
  // An item read from the wrong place would show the glyph and row it came from.
  for (int g = 1; g <= kGlyphCount; ++g)
    for (int r = 1; r <= kGlyphRows; ++r) EXPECT_EQ(font.row(g, r), item_of(g, r));
}

// A few glyphs of the real table, whole.
TEST(GlyphFont, TheRealTableSpotChecked) {
  const struct {
    int glyph;
    char character;
    std::vector<std::string> rows;
  } cases[] = {
      {1, 'A', {"·AAA·", "A···A", "AAAAA", "A···A", "A···A"}},
      {17, 'Q', {"·QQQ·", "Q···Q", "Q···Q", "Q·Q·Q", "·QQQ·"}},
      {27, '0', {"·000·", "00··0", "0·0·0", "0··00", "·000·"}},
      {38, '!', {"··!··", "·!!!·", "··!··", "··*··", "··*··"}},
      {45, '$', {"·$$$$", "$·$··", "·$$$·", "··$·$", "$$$$·"}},
      {48, ' ', {"·····", "·····", "·····", "·····", "·····"}},
  };
  const GlyphFont font = load_font();
  for (const auto& g : cases) {
    // Glyph numbers start at 1 and Alphabet is indexed from 0, hence the minus 1; the rows below
    // need the same shift.
    EXPECT_EQ(Alphabet[g.glyph - 1], g.character) << g.glyph;
    for (int r = 1; r <= 5; ++r)
      EXPECT_EQ(font.row(g.glyph, r), unmark_blanks(g.rows[r - 1])) << "glyph " << g.glyph << " row " << r;
  }
}

TEST(GlyphFont, EveryRowIsFiveCharacters) {
  const GlyphFont font = load_font();
  for (int g = 1; g <= kGlyphCount; ++g)
    for (int r = 1; r <= kGlyphRows; ++r) EXPECT_EQ(font.row(g, r).size(), 5u) << g << "/" << r;
  for (int r = 1; r <= kGlyphRows; ++r) EXPECT_EQ(font.row(kBlankGlyph, r), "     ");
}

// The comma in glyph 42 is also the table's separator, so this row comes out whole only if the
// reader respects the quotes.
TEST(GlyphFont, RowsWithSeparatorsAndStars) {
  const GlyphFont font = load_font();
  EXPECT_EQ(font.row(38, 4), "  *  ");
  EXPECT_EQ(font.row(38, 5), "  *  ");
  EXPECT_EQ(font.row(41, 5), "  *  ");
  EXPECT_EQ(font.row(42, 4), "  ,  ");
  EXPECT_EQ(font.row(46, 3), "  :  ");
  EXPECT_EQ(font.row(47, 3), "  ;; ");
  EXPECT_EQ(font.row(43, 1), "  '  ");
}

TEST(GlyphFont, GlyphTextIsThirtyLinesOfEightQuotedItems) {
  std::istringstream lines{std::string(GlyphText)};
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    // One leading blank, eight items of 5 characters plus 2 quotes, and 7 commas make 64. A wrong
    // length stops the test here, before the fixed positions below are indexed.
    ASSERT_EQ(line.size(), 1 + 8 * 7 + 7u) << count;
    EXPECT_EQ(line[0], ' ');
    for (int item = 0; item < 8; ++item) {
      // Items start 8 apart: item 2 opens at 17, closes at 23 and has its comma at 24. The last
      // item has no comma after it.
      EXPECT_EQ(line[1 + item * 8], '"');
      EXPECT_EQ(line[1 + item * 8 + 6], '"');
      if (item < 7) {
        EXPECT_EQ(line[1 + item * 8 + 7], ',');
      }
    }
  }
  EXPECT_EQ(count, 30);
  EXPECT_EQ(GlyphText.back(), '\n');
}

// Characters without a glyph share number 48 with the blank, lower-case letters included. The
// bytes '\x80' and '\xff' are negative where char is signed, so they check that the lookup does
// not use the character as a plain index.
TEST(GlyphFont, FindGlyph) {
  const struct {
    char c;
    int glyph;
  } cases[] = {{'A', 1},  {'Z', 26}, {'0', 27}, {'9', 36}, {'.', 37}, {'!', 38},    {'\'', 43},   {';', 47}, {' ', 48},
               {'%', 48}, {'#', 48}, {'(', 48}, {'a', 48}, {'"', 48}, {'\x80', 48}, {'\xff', 48}, {'\0', 48}};
  for (const auto& c : cases) EXPECT_EQ(find_glyph(c.c), c.glyph) << static_cast<int>(c.c);
}

}  // namespace
}  // namespace banner
