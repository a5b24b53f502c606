// SPDX-License-Identifier: MIT
#include "banner/glyph_font.hpp"

#include <cstdint>

namespace banner {

// Every line starts with one blank and ends with the line end.
const std::string_view GlyphText = R"GLYPHS( " AAA ","BBBB "," CCC ","DDDD ","EEEEE","FFFFF"," GGG ","H   H"
 "A   A","B   B","C   C","D   D","E    ","F    ","G    ","H   H"
 "AAAAA","BBBB ","C    ","D   D","EEE  ","FFF  ","G  GG","HHHHH"
 "A   A","B   B","C   C","D   D","E    ","F    ","G   G","H   H"
 "A   A","BBBB "," CCC ","DDDD ","EEEEE","F    "," GGG ","H   H"
 "IIIII","JJJJJ","K   K","L    ","M   M","N   N"," OOO ","PPPP "
 "  I  ","  J  ","K  K ","L    ","MM MM","NN  N","O   O","P   P"
 "  I  ","  J  ","KKK  ","L    ","M M M","N N N","O   O","PPPP "
 "  I  ","J J  ","K  K ","L    ","M   M","N  NN","O   O","P    "
 "IIIII"," J   ","K   K","LLLLL","M   M","N   N"," OOO ","P    "
 " QQQ ","RRRR "," SSSS","TTTTT","U   U","V   V","W   W","X   X"
 "Q   Q","R   R","S    ","  T  ","U   U","V   V","W   W"," X X "
 "Q   Q","RRRR "," SSS ","  T  ","U   U","V   V","W W W","  X  "
 "Q Q Q","R  R ","    S","  T  ","U   U"," V V ","W W W"," X X "
 " QQQ ","R   R","SSSS ","  T  "," UUU ","  V  "," W W ","X   X"
 "Y   Y","ZZZZZ"," 000 ","  1  "," 222 "," 333 ","4  4 ","55555"
 " Y Y ","    Z","00  0"," 11  ","2   2","3   3","4  4 ","5    "
 "  Y  "," ZZZ ","0 0 0","  1  ","  22 ","  33 ","44444","  555"
 "  Y  ","Z    ","0  00","  1  ","22   ","3   3","   4 ","5   5"
 "  Y  ","ZZZZZ"," 000 "," 111 ","22222"," 333 ","   4 "," 555 "
 "   6 ","77777"," 888 "," 999 ","     ","  !  ","*   *","     "
 " 6   ","   7 ","8   8","9   9","     "," !!! "," * * ","     "
 "66 6 ","  7  "," 888 "," 9999"," ..  ","  !  ","*****","-----"
 "6   6"," 7   ","8   8","    9"," ..  ","  *  "," * * ","     "
 " 666 "," 7   "," 888 ","  99 ","     ","  *  ","*   *","     "
 " ??? ","     ","  '  ","    /"," $$$$","     ","     ","     "
 "?   ?","     "," '   ","   / ","$ $  ","     ","     ","     "
 "  ?  ","     ","     ","  /  "," $$$ ","  :  ","  ;; ","     "
 "  ?  ","  ,  ","     "," /   ","  $ $","  :  ","  ;  ","     "
 "  *  "," ,   ","     ","/    ","$$$$ ","     ","     ","     "
)GLYPHS";

namespace {

// Reads the quoted items of the glyph table front to back.
class ItemReader {
 public:
  explicit ItemReader(std::string_view text) : text_(text) {}

  // Everything between the next opening quote and the quote after it;
  // blanks and separators inside the quotes belong to the item.
  std::string_view next_item() {
    const std::size_t open = quote_from(position_);
    const std::size_t close = quote_from(open + 1);
    position_ = close + 1;
    return text_.substr(open + 1, close - open - 1);
  }

 private:
  // The quotes stand a few characters apart: a plain scan finds them.
  std::size_t quote_from(std::size_t at) const {
    while (text_[at] != '"') ++at;
    return at;
  }

  std::string_view text_;
  std::size_t position_ = 0;
};

}  // namespace

GlyphFont load_font() { return load_font(GlyphText); }

GlyphFont load_font(std::string_view glyph_text) {
  GlyphFont font;
  ItemReader reader(glyph_text);
  for (int block_start = 1; block_start <= kGlyphCount; block_start += 8) {
    for (int row = 1; row <= kGlyphRows; ++row) {
      for (int glyph = block_start; glyph < block_start + 8; ++glyph) {
        font.set_row(glyph, row, reader.next_item());
      }
    }
  }
  return font;
}

namespace {

// The answer of the search below for every byte, worked out by the
// compiler.
struct GlyphIndex {
  constexpr GlyphIndex() {
    for (int c = 0; c < 256; ++c) {
      int g = 1;
      while (g < static_cast<int>(Alphabet.size()) && Alphabet[g - 1] != static_cast<char>(c)) ++g;
      of[c] = static_cast<std::uint8_t>(g);
    }
  }
  std::array<std::uint8_t, 256> of{};
};

}  // namespace

// The positions 1-47 of Alphabet are compared in order and the first match
// wins; position 48, the blank, is never compared, so a blank and every
// character outside Alphabet get glyph 48.
int find_glyph(char ch) {
  static constexpr GlyphIndex index;
  return index.of[static_cast<unsigned char>(ch)];
}

}  // namespace banner
