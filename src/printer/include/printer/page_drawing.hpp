// SPDX-License-Identifier: MIT
#pragma once
// Drawing a job's rows on pages: one routine lays every page out, and a
// canvas renders what it draws, as a PDF or as pixels.

#include <string_view>
#include <vector>

#include "printer/page_layout.hpp"

namespace printer {

// A rectangle on a page, in points from the page's top left corner.
struct Box {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

// What pages are drawn on. Rows come top to bottom, one line apart; a line
// with nothing on it is only a feed of the paper.
class PageCanvas {
 public:
  virtual ~PageCanvas() = default;
  // A new page of the size, whose rows are laid out as `layout` says (a
  // page of a sign draws no rows).
  virtual void begin_page(const PageSize& page, const PageLayout& layout) = 0;
  // The row on line `line` (0 first) of the page, in the PC's character
  // set, its left end at the layout's left edge.
  virtual void draw_row(int line, std::string_view row) = 0;
  // Fills the boxes solid, in one go: boxes that touch show no seam.
  virtual void fill_boxes(const std::vector<Box>& boxes) = 0;
  virtual void end_page() = 0;
};

// Draws the job's lines (CR LF ended, as a line printer gets them) on pages
// of the size: `columns` (80 or 132) fill the width between the margins,
// and every page holds whole bands only (lay_out_page, paginate).
void draw_pages(std::string_view job, const PageSize& page, const Margins& margins, int columns, PageCanvas& canvas);

// Draws a sign's lines (as a line printer of `columns` gets them,
// base/sign_geometry.hpp) on pages of the size: its cells solid squares,
// its letters sideways as on the roll, whole letters on every page and
// nothing else (lay_out_sign_page, paginate_sign).
void draw_sign_pages(std::string_view job, const PageSize& page, const Margins& margins, int columns,
                     PageCanvas& canvas);

}  // namespace printer
