// SPDX-License-Identifier: MIT
#pragma once
// The shape of a sign: the message's letters one after another along
// continuous paper, each as tall as the paper is wide. Decided here, once,
// for everything that draws a sign: the banner writes its lines by it, and
// the page and picture helpers read the cells back from those lines by it.
//
// Turned a quarter to the left, the paper reads left to right. So a glyph's
// five rows lie side by side across the paper, its top row at the right
// edge, and its five columns follow one another down the paper, its left
// column first; after them the letter leaves two blank columns, as a band
// leaves two blanks after each glyph. Each cell of the glyph is a block of
// lines and columns; in the sign's cell rows below, one row of five
// characters stands for one glyph column: character k is the cell k-th
// from the paper's left edge, a blank where there is no ink.

#include <string>
#include <string_view>
#include <vector>

namespace base {

inline constexpr int kSignCellsAcross = 5;
// A letter's cell rows along the paper: its 5 glyph columns, then 2 blank.
inline constexpr int kSignRowsPerLetter = 7;

struct SignGeometry {
  int width = 80;         // the paper's width in columns: 80 or 132
  int cell_columns = 16;  // a cell across the paper: width / 5
  // A cell along the paper: as many lines as look as long as the cell is
  // wide, at 10 characters and 6 lines an inch.
  int cell_lines = 10;
  int margin = 0;  // blank columns before the first cell, centring the cells
  int letter_lines() const { return kSignRowsPerLetter * cell_lines; }
};

// 16 columns by 10 lines at 80; 26 by 16 at 132, one column of margin.
SignGeometry sign_geometry(int width);

// The glyph row (1 top to 5 bottom) that the cell `across` (0 leftmost to
// 4) of a cell row shows: the top row is at the paper's right edge.
constexpr int sign_glyph_row(int across) { return kSignCellsAcross - across; }

// The lines of one cell row (kSignCellsAcross characters), each CR LF
// ended, appended to `out`: cell_lines lines of the margin and every cell
// as cell_columns of its character, up to the last cell that is not a
// blank; a line of a single blank, as between bands, where all are blank.
void append_sign_lines(std::string& out, std::string_view cells, const SignGeometry& geometry);

// The cell rows of a sign's lines (CR LF ended, as append_sign_lines makes
// them, a job's closing lines after them): the character at each cell's
// place in the first line of the row, a blank where a line is too short.
// Only whole rows count, so the closing lines make none.
std::vector<std::string> read_sign_cells(std::string_view lines, const SignGeometry& geometry);

}  // namespace base
