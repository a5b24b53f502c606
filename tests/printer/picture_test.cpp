// SPDX-License-Identifier: MIT
// What a picture shows: the paper's cells for bands, the sign turned back
// upright, and the runs of ink a drawing fills.

#include "printer/picture.hpp"

#include <gtest/gtest.h>

#include "base/sign_geometry.hpp"

namespace printer {
namespace {

TEST(Picture, BandsAreThePaperEveryCharacterACell) {
  const PictureGrid grid = band_picture("AB  C   \r\n \r\nXY\r\n", 8);
  EXPECT_EQ(grid.rows, (std::vector<std::string>{"AB  C   ", "        ", "XY      "}));
  EXPECT_EQ(grid.width_pixels(), (8 + 4) * kPictureCellPixels);
  EXPECT_EQ(grid.height_pixels(), (3 + 4) * kPictureCellPixels);
  EXPECT_EQ(band_picture(std::string(90, 'x') + "\r\n", 80).rows[0].size(), 80u) << "no wider than the paper";
}

TEST(Picture, ASignIsTurnedBackUprightWithoutItsLastGap) {
  // One letter: its first column has ink at the paper's left edge (the
  // glyph's bottom row) and its third at the right edge (the top row).
  std::vector<std::string> cells(7, "     ");
  cells[0] = "#    ";
  cells[2] = "    *";
  std::string job;
  for (const auto& row : cells) base::append_sign_lines(job, row, base::sign_geometry(80));
  job += " \r\n \r\n";
  const PictureGrid grid = sign_picture(job, 80);
  EXPECT_EQ(grid.rows, (std::vector<std::string>{"  *  ", "     ", "     ", "     ", "#    "}));
}

TEST(Picture, InkIsFilledRunByRun) {
  PictureGrid grid;
  grid.rows = {"## #", "    ", "####"};
  const auto runs = inked_runs(grid);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].row, 0);
  EXPECT_EQ(runs[0].left, 0);
  EXPECT_EQ(runs[0].right, 2);
  EXPECT_EQ(runs[1].left, 3);
  EXPECT_EQ(runs[1].right, 4);
  EXPECT_EQ(runs[2].row, 2);
  EXPECT_EQ(runs[2].right, 4);
}

}  // namespace
}  // namespace printer
