// SPDX-License-Identifier: MIT
#include "printer/page_drawing.hpp"

#include "base/sign_geometry.hpp"

namespace printer {

void draw_pages(std::string_view job, const PageSize& page, const Margins& margins, int columns, PageCanvas& canvas) {
  const PageLayout layout = lay_out_page(page, margins, columns);
  // An empty job gives no pages, so the canvas is never called.
  for (const auto& lines : paginate(job, layout.bands_per_page)) {
    canvas.begin_page(page, layout);
    // Blank lines are skipped but still counted, so the rows after them keep their place on the
    // page.
    for (std::size_t line = 0; line < lines.size(); ++line)
      if (!only_blanks(lines[line])) canvas.draw_row(static_cast<int>(line), lines[line]);
    canvas.end_page();
  }
}

void draw_sign_pages(std::string_view job, const PageSize& page, const Margins& margins, int columns,
                     PageCanvas& canvas) {
  const std::vector<std::string> rows = base::read_sign_cells(job, base::sign_geometry(columns));
  // Unlike the rows, which depend on the columns, the cell size comes from the page and margins
  // alone.
  const SignPageLayout layout = lay_out_sign_page(page, margins);
  // Every edge is worked out from its cell's number, so that the right
  // edge of one cell is the very left edge of the next.
  const auto across = [&layout](int k) { return layout.left + k * layout.cell; };
  const auto down = [&layout](std::size_t n) { return layout.top + static_cast<double>(n) * layout.cell; };
  for (const auto& letters : paginate_sign(rows, layout.letters_per_page)) {
    // A sign is drawn as boxes placed by its own layout, so the canvas gets an empty text layout.
    canvas.begin_page(page, PageLayout{});
    std::vector<Box> boxes;
    for (std::size_t slot = 0; slot < letters.size(); ++slot) {
      for (std::size_t r = 0; r < base::kSignRowsPerLetter; ++r) {
        // The letter's number finds its rows in the job, while its slot gives the place on the
        // page. They differ once pages turn or paginate_sign drops a blank letter: letter 5 in
        // slot 0 is drawn at the top.
        const std::string& cells = rows[letters[slot] * base::kSignRowsPerLetter + r];
        const std::size_t n = slot * base::kSignRowsPerLetter + r;
        for (int k = 0; k < base::kSignCellsAcross; ++k)
          if (cells[static_cast<std::size_t>(k)] != ' ')
            boxes.push_back({across(k), down(n), across(k + 1), down(n + 1)});
      }
    }
    // A sign of blanks still yields one page, begun and ended with nothing filled.
    if (!boxes.empty()) canvas.fill_boxes(boxes);
    canvas.end_page();
  }
}

}  // namespace printer
