// SPDX-License-Identifier: MIT
#include "base/sign_geometry.hpp"

#include <gtest/gtest.h>

namespace base {
namespace {

// Checks the layout of sign letters on paper from both sides: cell rows are written out as printed
// lines, and the lines are read back into the same cells. The geometry computed for a paper width
// drives both directions, so writer and reader must be given the same one. This helper builds the
// expected text, as a cell row is one line repeated.
std::string repeated(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

TEST(SignGeometry, CellsLookSquareAtTenCharactersAndSixLinesAnInch) {
  const SignGeometry at80 = sign_geometry(80);
  EXPECT_EQ(at80.cell_columns, 16);
  EXPECT_EQ(at80.cell_lines, 10);
  EXPECT_EQ(at80.margin, 0);
  EXPECT_EQ(at80.letter_lines(), 70);
  const SignGeometry at132 = sign_geometry(132);
  // Five cells share the width: 132 / 5 is 26 with 2 columns over, one for each side.
  EXPECT_EQ(at132.cell_columns, 26);
  EXPECT_EQ(at132.cell_lines, 16);
  EXPECT_EQ(at132.margin, 1) << "130 columns of cells, centred on 132";
  EXPECT_EQ(sign_glyph_row(0), 5) << "the glyph's bottom row at the paper's left edge";
  EXPECT_EQ(sign_glyph_row(4), 1);
}

TEST(SignGeometry, ACellRowIsItsLinesUpToTheLastInk) {
  std::string out = "before";
  append_sign_lines(out, "A B  ", sign_geometry(80));
  EXPECT_EQ(out, "before" + repeated(std::string(16, 'A') + std::string(16, ' ') + std::string(16, 'B') + "\r\n", 10));

  out.clear();
  append_sign_lines(out, "    X", sign_geometry(132));
  // The margin's one blank plus four empty cells of 26 put the ink after 105 blanks.
  EXPECT_EQ(out, repeated(std::string(1 + 4 * 26, ' ') + std::string(26, 'X') + "\r\n", 16));

  out.clear();
  append_sign_lines(out, "     ", sign_geometry(80));
  EXPECT_EQ(out, repeated(" \r\n", 10)) << "no ink: lines of a single blank, as between bands";
}

TEST(SignGeometry, CellRowsReadBackFromTheLines) {
  const std::vector<std::string> rows = {"A B  ", "     ", "*****", "    X", "x y z", ".    ", "     "};
  for (const int width : {80, 132}) {
    const SignGeometry geometry = sign_geometry(width);
    std::string lines;
    for (const auto& row : rows) append_sign_lines(lines, row, geometry);
    EXPECT_EQ(read_sign_cells(lines, geometry), rows) << width;
    // Two lines are fewer than a cell's 10 or 16, so they add no row.
    lines += " \r\n \r\n";  // a job's closing lines
    EXPECT_EQ(read_sign_cells(lines, geometry), rows) << width << ", closing lines";
  }
  EXPECT_TRUE(read_sign_cells("", sign_geometry(80)).empty());
}

}  // namespace
}  // namespace base
