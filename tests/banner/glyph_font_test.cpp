#include "banner/glyph_font.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/marked_blanks.hpp"

namespace banner {
namespace {

using testing_support::unmark_blanks;

struct GlyphCase {
  int glyph;
  char character;
  std::vector<std::string> rows;
};

const std::vector<GlyphCase> kExpectedFont = {
    {1, 'A', {"·AAA·", "A···A", "AAAAA", "A···A", "A···A"}},   {2, 'B', {"BBBB·", "B···B", "BBBB·", "B···B", "BBBB·"}},
    {3, 'C', {"·CCC·", "C···C", "C····", "C···C", "·CCC·"}},   {4, 'D', {"DDDD·", "D···D", "D···D", "D···D", "DDDD·"}},
    {5, 'E', {"EEEEE", "E····", "EEE··", "E····", "EEEEE"}},   {6, 'F', {"FFFFF", "F····", "FFF··", "F····", "F····"}},
    {7, 'G', {"·GGG·", "G····", "G··GG", "G···G", "·GGG·"}},   {8, 'H', {"H···H", "H···H", "HHHHH", "H···H", "H···H"}},
    {9, 'I', {"IIIII", "··I··", "··I··", "··I··", "IIIII"}},   {10, 'J', {"JJJJJ", "··J··", "··J··", "J·J··", "·J···"}},
    {11, 'K', {"K···K", "K··K·", "KKK··", "K··K·", "K···K"}},  {12, 'L', {"L····", "L····", "L····", "L····", "LLLLL"}},
    {13, 'M', {"M···M", "MM·MM", "M·M·M", "M···M", "M···M"}},  {14, 'N', {"N···N", "NN··N", "N·N·N", "N··NN", "N···N"}},
    {15, 'O', {"·OOO·", "O···O", "O···O", "O···O", "·OOO·"}},  {16, 'P', {"PPPP·", "P···P", "PPPP·", "P····", "P····"}},
    {17, 'Q', {"·QQQ·", "Q···Q", "Q···Q", "Q·Q·Q", "·QQQ·"}},  {18, 'R', {"RRRR·", "R···R", "RRRR·", "R··R·", "R···R"}},
    {19, 'S', {"·SSSS", "S····", "·SSS·", "····S", "SSSS·"}},  {20, 'T', {"TTTTT", "··T··", "··T··", "··T··", "··T··"}},
    {21, 'U', {"U···U", "U···U", "U···U", "U···U", "·UUU·"}},  {22, 'V', {"V···V", "V···V", "V···V", "·V·V·", "··V··"}},
    {23, 'W', {"W···W", "W···W", "W·W·W", "W·W·W", "·W·W·"}},  {24, 'X', {"X···X", "·X·X·", "··X··", "·X·X·", "X···X"}},
    {25, 'Y', {"Y···Y", "·Y·Y·", "··Y··", "··Y··", "··Y··"}},  {26, 'Z', {"ZZZZZ", "····Z", "·ZZZ·", "Z····", "ZZZZZ"}},
    {27, '0', {"·000·", "00··0", "0·0·0", "0··00", "·000·"}},  {28, '1', {"··1··", "·11··", "··1··", "··1··", "·111·"}},
    {29, '2', {"·222·", "2···2", "··22·", "22···", "22222"}},  {30, '3', {"·333·", "3···3", "··33·", "3···3", "·333·"}},
    {31, '4', {"4··4·", "4··4·", "44444", "···4·", "···4·"}},  {32, '5', {"55555", "5····", "··555", "5···5", "·555·"}},
    {33, '6', {"···6·", "·6···", "66·6·", "6···6", "·666·"}},  {34, '7', {"77777", "···7·", "··7··", "·7···", "·7···"}},
    {35, '8', {"·888·", "8···8", "·888·", "8···8", "·888·"}},  {36, '9', {"·999·", "9···9", "·9999", "····9", "··99·"}},
    {37, '.', {"·····", "·····", "·..··", "·..··", "·····"}},  {38, '!', {"··!··", "·!!!·", "··!··", "··*··", "··*··"}},
    {39, '*', {"*···*", "·*·*·", "*****", "·*·*·", "*···*"}},  {40, '-', {"·····", "·····", "-----", "·····", "·····"}},
    {41, '?', {"·???·", "?···?", "··?··", "··?··", "··*··"}},  {42, ',', {"·····", "·····", "·····", "··,··", "·,···"}},
    {43, '\'', {"··'··", "·'···", "·····", "·····", "·····"}}, {44, '/', {"····/", "···/·", "··/··", "·/···", "/····"}},
    {45, '$', {"·$$$$", "$·$··", "·$$$·", "··$·$", "$$$$·"}},  {46, ':', {"·····", "·····", "··:··", "··:··", "·····"}},
    {47, ';', {"·····", "·····", "··;;·", "··;··", "·····"}},  {48, ' ', {"·····", "·····", "·····", "·····", "·····"}},
};

TEST(GlyphFont, LoadFontGivesTheWholeTable) {
  const GlyphFont font = load_font();
  ASSERT_EQ(kExpectedFont.size(), 48u);
  for (const auto& g : kExpectedFont) {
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
    ASSERT_EQ(line.size(), 1 + 8 * 7 + 7u) << count;
    EXPECT_EQ(line[0], ' ');
    for (int item = 0; item < 8; ++item) {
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
