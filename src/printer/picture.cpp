// SPDX-License-Identifier: MIT
#include "printer/picture.hpp"

#include "base/sign_geometry.hpp"

namespace printer {

// Each row comes out exactly `width` cells long, so a 100-character row at width 80 loses its last
// 20. An empty job gives no rows.
PictureGrid band_picture(std::string_view job, int width) {
  PictureGrid grid;
  const auto columns = static_cast<std::size_t>(width);
  while (!job.empty()) {
    const std::size_t end = job.find("\r\n");
    std::string row(job.substr(0, std::min(end, columns)));
    row.resize(columns, ' ');
    grid.rows.push_back(std::move(row));
    // A last row without CR LF takes the rest of the job; one that has it adds no blank row after
    // it.
    job.remove_prefix(end == std::string_view::npos ? job.size() : end + 2);
  }
  return grid;
}

PictureGrid sign_picture(std::string_view job, int width) {
  const std::vector<std::string> cell_rows = base::read_sign_cells(job, base::sign_geometry(width));
  PictureGrid grid;
  // Turned back a quarter: the roll's cell rows are the picture's columns,
  // its cells across (the glyph's bottom row at the left edge) its rows.
  std::size_t columns = cell_rows.size();
  // The last two cell rows are left out, 50 giving 48 columns; the test keeps the unsigned count
  // from wrapping below zero.
  if (columns >= 2) columns -= 2;
  grid.rows.assign(base::kSignCellsAcross, std::string(columns, ' '));
  // Glyph rows count from 1, hence the - 1.
  for (std::size_t t = 0; t < columns; ++t)
    for (int across = 0; across < base::kSignCellsAcross; ++across)
      grid.rows[static_cast<std::size_t>(base::sign_glyph_row(across) - 1)][t] =
          cell_rows[t][static_cast<std::size_t>(across)];
  return grid;
}

// Any character but a space is ink. Runs are half-open: "  ## #" gives 2 to 4 and 5 to 6.
std::vector<CellRun> inked_runs(const PictureGrid& grid) {
  std::vector<CellRun> runs;
  for (std::size_t r = 0; r < grid.rows.size(); ++r) {
    const std::string& row = grid.rows[r];
    std::size_t at = row.find_first_not_of(' ');
    while (at != std::string::npos) {
      std::size_t end = row.find(' ', at);
      if (end == std::string::npos) end = row.size();
      runs.push_back({static_cast<int>(r), static_cast<int>(at), static_cast<int>(end)});
      at = row.find_first_not_of(' ', end);
    }
  }
  return runs;
}

}  // namespace printer
