// SPDX-License-Identifier: MIT
#pragma once
// A job as a picture to look at on a screen (PNG, SVG): what the paper
// shows, as a grid of cells, each solid black where it has ink, on white.

#include <string>
#include <string_view>
#include <vector>

namespace printer {

// Every cell a square of this many pixels; a border of blank cells round
// the whole.
inline constexpr int kPictureCellPixels = 10;
inline constexpr int kPictureBorderCells = 2;

struct PictureGrid {
  // Row after row, each as many characters as the widest; a blank is no
  // ink.
  std::vector<std::string> rows;
  int columns() const { return rows.empty() ? 0 : static_cast<int>(rows.front().size()); }
  int width_pixels() const { return (columns() + 2 * kPictureBorderCells) * kPictureCellPixels; }
  int height_pixels() const { return (static_cast<int>(rows.size()) + 2 * kPictureBorderCells) * kPictureCellPixels; }
};

// The bands as the paper shows them: one row of cells a line of the job
// (CR LF ended), `width` columns of it, each character a cell.
PictureGrid band_picture(std::string_view job, int width);

// A sign as it hangs: its letters upright, one line of them reading left
// to right, seven cells apart, read back from the lines a line printer of
// `width` columns gets (base/sign_geometry.hpp). The two blank columns
// after the last letter are the border's.
PictureGrid sign_picture(std::string_view job, int width);

// A rectangle of cells: columns left to right - 1, rows top to bottom - 1.
struct CellRun {
  int row = 0;
  int left = 0;
  int right = 0;  // one past the last
};

// The inked cells as runs along the rows, so that a drawing fills few
// rectangles.
std::vector<CellRun> inked_runs(const PictureGrid& grid);

}  // namespace printer
