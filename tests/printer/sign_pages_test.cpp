// SPDX-License-Identifier: MIT
// A sign on pages: the size of its cells, whole letters a page, the blanks
// a page break drops, and the squares drawn where the roll has ink.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sign_geometry.hpp"
#include "printer/page_drawing.hpp"
#include "printer/page_layout.hpp"

namespace printer {
namespace {

constexpr Margins kQuarterInch{18, 18, 18, 18};

TEST(SignPages, CellsFiveAcrossThePrintableWidthAndWholeLettersAPage) {
  const struct {
    const char* what;
    PageSize page;
    double cell, left;
    int letters;
  } cases[] = {
      {"A4", {595.28, 841.89}, (595.28 - 36) / 5, 18, 1},
      {"Letter", {612, 792}, 576.0 / 5, 18, 1},         // 5 cells fit its 756 points, 7 would not
      {"a long strip", {612, 3100}, 576.0 / 5, 18, 4},  // 26.6 cells down; 4 letters take 26
      {"landscape", {842, 595}, (595.0 - 36) / 5, 18 + (806.0 - 559) / 2, 1},
  };
  for (const auto& c : cases) {
    const SignPageLayout layout = lay_out_sign_page(c.page, kQuarterInch);
    EXPECT_NEAR(layout.cell, c.cell, 1e-9) << c.what;
    EXPECT_NEAR(layout.left, c.left, 1e-9) << c.what;
    EXPECT_EQ(layout.top, 18) << c.what;
    EXPECT_EQ(layout.letters_per_page, c.letters) << c.what;
  }
  // Exactly two letters and their gap, less the last letter's two blank
  // columns: 12 cells down.
  EXPECT_EQ(lay_out_sign_page({136, 276}, kQuarterInch).letters_per_page, 2) << "cells of 20 points";
  EXPECT_EQ(lay_out_sign_page({136, 275.9}, kQuarterInch).letters_per_page, 1);
}

// The cell rows of letters: "#" a letter with ink, " " a blank one.
std::vector<std::string> letters(const std::string& kinds) {
  std::vector<std::string> rows;
  for (const char kind : kinds)
    for (int r = 0; r < base::kSignRowsPerLetter; ++r) rows.push_back(r == 0 && kind == '#' ? "#    " : "     ");
  return rows;
}

TEST(SignPages, LettersInOrderABlankThatWouldBeginAPageDropped) {
  using Pages = std::vector<std::vector<std::size_t>>;
  EXPECT_EQ(paginate_sign(letters("###"), 1), (Pages{{0}, {1}, {2}}));
  EXPECT_EQ(paginate_sign(letters("## #"), 1), (Pages{{0}, {1}, {3}})) << "the blank falls at a break";
  EXPECT_EQ(paginate_sign(letters("## #"), 3), (Pages{{0, 1, 2}, {3}})) << "the blank fits: its room stays";
  EXPECT_EQ(paginate_sign(letters("### #"), 3), (Pages{{0, 1, 2}, {4}}));
  EXPECT_EQ(paginate_sign(letters("  #  #  "), 2), (Pages{{2, 3}, {5, 6}})) << "no page begins with a blank";
  EXPECT_EQ(paginate_sign(letters("   "), 2), (Pages{{}})) << "blanks only: one empty page, never none";
}

// A canvas that keeps what it is told.
struct RecordingCanvas : PageCanvas {
  struct Page {
    PageSize size;
    std::vector<Box> boxes;
    int rows = 0;
  };
  void begin_page(const PageSize& page, const PageLayout&) override { pages.push_back({page, {}, 0}); }
  void draw_row(int, std::string_view) override { ++pages.back().rows; }
  void fill_boxes(const std::vector<Box>& boxes) override {
    pages.back().boxes.insert(pages.back().boxes.end(), boxes.begin(), boxes.end());
  }
  void end_page() override {}
  std::vector<Page> pages;
};

TEST(SignPages, ASquareWhereTheRollHasInkTheLettersSidewaysAsOnTheRoll) {
  // Two letters: the first with ink in its first cell row at the paper's
  // left edge and in its fifth row at the right edge; the second blank.
  std::vector<std::string> rows(14, "     ");
  rows[0] = "#    ";
  rows[4] = "   ##";
  std::string job;
  const base::SignGeometry geometry = base::sign_geometry(132);
  for (const auto& row : rows) base::append_sign_lines(job, row, geometry);
  job += " \r\n \r\n";
  RecordingCanvas canvas;
  const PageSize tall{612, 3000};
  draw_sign_pages(job, tall, kQuarterInch, 132, canvas);
  ASSERT_EQ(canvas.pages.size(), 1u);
  EXPECT_EQ(canvas.pages[0].rows, 0) << "nothing but the cells";
  const double c = 576.0 / 5;
  const std::vector<Box> expected = {{18, 18, 18 + c, 18 + c},
                                     {18 + 3 * c, 18 + 4 * c, 18 + 4 * c, 18 + 5 * c},
                                     {18 + 4 * c, 18 + 4 * c, 18 + 5 * c, 18 + 5 * c}};
  ASSERT_EQ(canvas.pages[0].boxes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Box& got = canvas.pages[0].boxes[i];
    EXPECT_NEAR(got.left, expected[i].left, 1e-9) << i;
    EXPECT_NEAR(got.top, expected[i].top, 1e-9) << i;
    EXPECT_NEAR(got.right, expected[i].right, 1e-9) << i;
    EXPECT_NEAR(got.bottom, expected[i].bottom, 1e-9) << i;
  }
  EXPECT_EQ(canvas.pages[0].boxes[1].right, canvas.pages[0].boxes[2].left) << "cells that touch share their edge";
}

}  // namespace
}  // namespace printer
