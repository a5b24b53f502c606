// SPDX-License-Identifier: MIT
#pragma once
// A sign read back as a person reads it off the paper, without the
// program's own geometry: the text turned a quarter to the left, the cells
// found on it, and each letter given as its five rows of five characters,
// top first, as the glyph table draws them.

#include <array>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace testing_support
