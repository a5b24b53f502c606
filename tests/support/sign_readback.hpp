// SPDX-License-Identifier: MIT
#pragma once
// A sign read back as a person reads it off the paper, without the
// program's own geometry: the text turned a quarter to the left, the cells
// found on it, and each letter given as its five rows of five characters,
// top first, as the glyph table draws them.

#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "banner/glyph_font.hpp"

namespace testing_support {

// How the paper is cut into cells: 16 columns by 10 lines at 80 columns,
// 26 by 16 at 132 with one blank column on each side.
struct SignCells {
  int width;
  int columns;
  int lines;
  int margin;
};
inline SignCells sign_cells_of(int width) { return width == 80 ? SignCells{80, 16, 10, 0} : SignCells{132, 26, 16, 1}; }

using SignLetter = std::array<std::string, 5>;

struct SignReading {
  std::vector<SignLetter> letters;
  std::string problem;  // what does not look like a sign; "" if nothing
};

inline SignReading read_sign(std::string_view bytes, int width) {
  const SignCells cells = sign_cells_of(width);
  SignReading reading;
  auto fail = [&reading](std::string problem) {
    reading.problem = std::move(problem);
    return reading;
  };
  std::vector<std::string> paper;
  while (!bytes.empty()) {
    const auto end = bytes.find("\r\n");
    if (end == std::string_view::npos) return fail("the last line has no CR LF");
    const std::string_view line = bytes.substr(0, end);
    if (line.find_first_of("\r\n") != std::string_view::npos) return fail("a bare CR or LF in a line");
    if (line.size() > static_cast<std::size_t>(width)) return fail("a line wider than the paper");
    paper.emplace_back(line);
    paper.back().resize(static_cast<std::size_t>(width), ' ');
    bytes.remove_prefix(end + 2);
  }
  if (paper.size() < 2 || paper[paper.size() - 1] != std::string(width, ' ') ||
      paper[paper.size() - 2] != std::string(width, ' '))
    return fail("the sign does not end with two blank lines");
  paper.resize(paper.size() - 2);
  const std::size_t letter_lines = 7 * static_cast<std::size_t>(cells.lines);
  if (paper.size() % letter_lines != 0) return fail("not whole letters: " + std::to_string(paper.size()) + " lines");

  // Turned a quarter to the left: the paper's right edge is the top, its
  // first line the left.
  const std::size_t length = paper.size();
  std::vector<std::string> turned(static_cast<std::size_t>(width), std::string(length, ' '));
  for (std::size_t t = 0; t < length; ++t)
    for (int x = 0; x < width; ++x) turned[static_cast<std::size_t>(width - 1 - x)][t] = paper[t][x];

  // The five rows of cells stand between the margins; outside them is blank.
  const int top = cells.margin;  // the right margin, turned
  for (int y = 0; y < width; ++y) {
    if (y >= top && y < top + 5 * cells.columns) continue;
    if (turned[static_cast<std::size_t>(y)].find_first_not_of(' ') != std::string::npos)
      return fail("ink outside the cells, turned row " + std::to_string(y));
  }
  for (std::size_t j = 0; j < length / letter_lines; ++j) {
    SignLetter letter;
    for (int r = 0; r < 5; ++r) {
      for (int c = 0; c < 7; ++c) {
        const std::size_t t0 = (7 * j + static_cast<std::size_t>(c)) * static_cast<std::size_t>(cells.lines);
        const int y0 = top + r * cells.columns;
        const char ink = turned[static_cast<std::size_t>(y0)][t0];
        for (int y = y0; y < y0 + cells.columns; ++y)
          for (std::size_t t = t0; t < t0 + static_cast<std::size_t>(cells.lines); ++t)
            if (turned[static_cast<std::size_t>(y)][t] != ink)
              return fail("letter " + std::to_string(j + 1) + ": cell " + std::to_string(r + 1) + "," +
                          std::to_string(c + 1) + " is not one block");
        if (c < 5) {
          letter[static_cast<std::size_t>(r)] += ink;
        } else if (ink != ' ') {
          return fail("letter " + std::to_string(j + 1) + ": ink between letters");
        }
      }
    }
    reading.letters.push_back(letter);
  }
  return reading;
}

// The character whose glyph has ink where `letter` has ink ("#" ink, " "
// none); '~' where no glyph has.
inline char letter_of_ink(const SignLetter& letter) {
  const banner::GlyphFont font = banner::load_font();
  for (int g = 1; g <= banner::kGlyphCount; ++g) {
    bool same = true;
    for (int r = 1; r <= 5 && same; ++r)
      for (int c = 0; c < 5 && same; ++c)
        same = (font.row(g, r)[static_cast<std::size_t>(c)] != ' ') ==
               (letter[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c)] != ' ');
    if (same) return banner::Alphabet[static_cast<std::size_t>(g - 1)];
  }
  return '~';
}

// The letters of a sign on a page as a person reads them off it: its
// cells solid squares five across the printable width (within margins of
// `margin` points all round; across the printable height where that is
// shorter), the letters sideways as on the roll (top toward the page's
// right edge, left column first), seven cells apart from the top margin
// down, as many as fit whole. Each letter is named by the glyph its ink
// matches; blank letters at the page's end are left out. `problem` tells a
// cell that is not solid, ink between letters or outside every cell.
// The page is `width` by `height` pixels, and ink(x, y) tells a pixel of
// ink.
template <class Ink>
std::string read_sign_page(int width, int height, const Ink& ink, double width_points, double height_points,
                           double margin, std::string& problem) {
  const double dots = width / width_points;
  const double printable_width = width_points - 2 * margin;
  const double printable_height = height_points - 2 * margin;
  const double cell = std::min(printable_width, printable_height) / 5;
  const double left = margin + (printable_width - 5 * cell) / 2;
  const double top = margin;
  const int slots = static_cast<int>(std::floor((printable_height / cell + 2) / 7 + 1e-6));
  // The last letter's blank columns may fall off the page: off it is paper.
  const auto ink_at = [&](int x, int y) { return x >= 0 && y >= 0 && x < width && y < height && ink(x, y); };
  // Whether cell (k across, n down from the top margin) is solid ink, solid
  // paper, or neither (-1).
  const auto cell_ink = [&](int k, int n) {
    int inked = 0;
    for (int a = 0; a < 5; ++a)
      for (int b = 0; b < 5; ++b) {
        const double x = left + (k + 0.2 + 0.15 * a) * cell;
        const double y = top + (n + 0.2 + 0.15 * b) * cell;
        inked += ink_at(static_cast<int>(x * dots), static_cast<int>(y * dots)) ? 1 : 0;
      }
    return inked == 25 ? 1 : inked == 0 ? 0 : -1;
  };
  std::vector<std::vector<int>> inked(static_cast<std::size_t>(7 * slots), std::vector<int>(5, 0));
  std::string letters;
  for (int j = 0; j < slots; ++j) {
    SignLetter letter;
    for (int i = 0; i < 7; ++i) {
      for (int k = 0; k < 5; ++k) {
        const int solid = cell_ink(k, 7 * j + i);
        if (solid < 0) {
          problem = "letter " + std::to_string(j + 1) + ": a cell that is not solid";
          return letters;
        }
        if (i >= 5 && solid == 1) {
          problem = "letter " + std::to_string(j + 1) + ": ink between letters";
          return letters;
        }
        inked[static_cast<std::size_t>(7 * j + i)][static_cast<std::size_t>(k)] = solid;
        if (i < 5) letter[static_cast<std::size_t>(4 - k)] += solid == 1 ? '#' : ' ';
      }
    }
    letters += letter_of_ink(letter);
  }
  // Nothing else on the page: every pixel of ink lies in a cell of ink, or
  // within a pixel and a half of one (the edges are smoothed).
  const double slack = 1.5 / dots;
  const auto in_inked_cell = [&](double x, double y) {
    const int k = static_cast<int>(std::floor((x - left) / cell));
    const int n = static_cast<int>(std::floor((y - top) / cell));
    return k >= 0 && k < 5 && n >= 0 && n < 7 * slots &&
           inked[static_cast<std::size_t>(n)][static_cast<std::size_t>(k)] == 1;
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (!ink(x, y)) continue;
      const double px = (x + 0.5) / dots;
      const double py = (y + 0.5) / dots;
      if (in_inked_cell(px - slack, py - slack) || in_inked_cell(px + slack, py - slack) ||
          in_inked_cell(px - slack, py + slack) || in_inked_cell(px + slack, py + slack))
        continue;
      problem = "ink outside the cells at " + std::to_string(x) + "," + std::to_string(y);
      return letters;
    }
  letters.erase(letters.find_last_not_of(' ') + 1);
  return letters;
}

}  // namespace testing_support
