// SPDX-License-Identifier: MIT
#include "base/sign_geometry.hpp"

namespace base {

namespace {

// Lays out large sign cells as printed text and reads them back. sign_geometry derives the cell
// size and margin from the line width; append_sign_lines and read_sign_cells must be given the
// same geometry, or the characters are sampled at the wrong places. Reading divides by cell_lines,
// so that must be at least 1.
constexpr std::string_view kBlankLine = " \r\n";
// The pitch a cell is made square at: characters and lines an inch.
constexpr int kCharactersPerInch = 10;
constexpr int kLinesPerInch = 6;

}  // namespace

SignGeometry sign_geometry(int width) {
  SignGeometry geometry;
  geometry.width = width;
  geometry.cell_columns = width / kSignCellsAcross;
  // Adding half the divisor rounds to the nearest line: 8 columns give (48 + 5) / 10 = 5 lines.
  geometry.cell_lines = (geometry.cell_columns * kLinesPerInch + kCharactersPerInch / 2) / kCharactersPerInch;
  // An odd column left over goes to the right side.
  geometry.margin = (width - kSignCellsAcross * geometry.cell_columns) / 2;
  return geometry;
}

void append_sign_lines(std::string& out, std::string_view cells, const SignGeometry& geometry) {
  // Blanks after the last character are not written; read_sign_cells fills them in again.
  const std::size_t last = cells.find_last_not_of(' ');
  if (last == std::string_view::npos) {
    for (int n = 0; n < geometry.cell_lines; ++n) out += kBlankLine;
    return;
  }
  // The line is made once and copied for every line of the cell.
  const std::size_t columns = static_cast<std::size_t>(geometry.cell_columns);
  const std::size_t start = out.size();
  out.append(static_cast<std::size_t>(geometry.margin), ' ');
  for (std::size_t k = 0; k <= last; ++k) out.append(columns, cells[k]);
  out += "\r\n";
  const std::size_t length = out.size() - start;
  out.reserve(out.size() + length * static_cast<std::size_t>(geometry.cell_lines - 1));
  for (int n = 1; n < geometry.cell_lines; ++n) out.append(out, start, length);
}

std::vector<std::string> read_sign_cells(std::string_view lines, const SignGeometry& geometry) {
  std::vector<std::string> rows;
  int line = 0;
  while (!lines.empty()) {
    const std::size_t end = lines.find("\r\n");
    const std::string_view text = lines.substr(0, end);
    // A final piece without "\r\n" still counts as a line.
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 2);
    if (line % geometry.cell_lines == 0) {
      std::string cells(kSignCellsAcross, ' ');
      for (int k = 0; k < kSignCellsAcross; ++k) {
        // Only a cell's first column on its first line is read: with margin 2 and 8 columns, cell
        // 3 is at 26.
        const auto at = static_cast<std::size_t>(geometry.margin) +
                        static_cast<std::size_t>(k) * static_cast<std::size_t>(geometry.cell_columns);
        if (at < text.size()) cells[static_cast<std::size_t>(k)] = text[at];
      }
      rows.push_back(std::move(cells));
    }
    ++line;
  }
  // A row counts once all its lines are there.
  if (line % geometry.cell_lines != 0) rows.pop_back();
  return rows;
}

}  // namespace base
