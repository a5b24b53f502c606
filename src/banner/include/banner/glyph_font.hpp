// SPDX-License-Identifier: MIT
#pragma once
// The glyph font: 48 glyphs of 5 rows by 5 cells, read once from the
// embedded glyph table.

#include <array>
#include <string>
#include <string_view>

namespace banner {

// Position p names glyph p (1-based): letters, digits, marks, the blank.
inline constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.!*-?,'/$:; ";
inline constexpr int kGlyphCount = 48;
inline constexpr int kGlyphRows = 5;
inline constexpr int kGlyphWidth = 5;
inline constexpr int kBlankGlyph = 48;

// The glyph table as text: 30 lines of eight quoted 5-character rows, in
// six blocks of five lines; line j of block k holds row j of glyphs
// 8k-7 to 8k.
extern const std::string_view GlyphText;

class GlyphFont {
 public:
  using GlyphRow = std::array<char, kGlyphWidth>;
  // Glyph row r (1-5) of glyph g (1-48), exactly 5 characters.
  std::string_view row(int glyph, int row) const {
    const GlyphRow& cells = rows_[glyph - 1][row - 1];
    return {cells.data(), cells.size()};
  }
  // Sets a row from the first 5 characters of `text`, which has at least 5.
  void set_row(int glyph, int row, std::string_view text) { text.copy(rows_[glyph - 1][row - 1].data(), kGlyphWidth); }

 private:
  std::array<std::array<GlyphRow, kGlyphRows>, kGlyphCount> rows_{};
};

// Fills every row of the font from GlyphText, item by item.
GlyphFont load_font();
// The same from a table of GlyphText's layout.
GlyphFont load_font(std::string_view glyph_text);

// The glyph of a character: its first position in Alphabet among 1-47, or
// 48 (the blank glyph) for a blank and every character not in Alphabet.
int find_glyph(char ch);

}  // namespace banner
