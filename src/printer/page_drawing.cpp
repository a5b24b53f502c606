// SPDX-License-Identifier: MIT
#include "printer/page_drawing.hpp"

namespace printer {

void draw_pages(std::string_view job, const PageSize& page, const Margins& margins, int columns, PageCanvas& canvas) {
  const PageLayout layout = lay_out_page(page, margins, columns);
  for (const auto& lines : paginate(job, layout.bands_per_page)) {
    canvas.begin_page(page, layout);
    for (std::size_t line = 0; line < lines.size(); ++line)
      if (!only_blanks(lines[line])) canvas.draw_row(static_cast<int>(line), lines[line]);
    canvas.end_page();
  }
}

}  // namespace printer
