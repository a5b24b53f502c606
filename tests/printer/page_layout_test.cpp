// SPDX-License-Identifier: MIT
// Page sizes by name, and whole bands on pages.

#include "printer/page_layout.hpp"

#include <gtest/gtest.h>

#include <string>

namespace printer {
namespace {

TEST(PageLayout, MediaByName) {
  const struct {
    const char* name;
    double width, height;
  } known[] = {
      {"A4", 595.28, 841.89},
      {"a4", 595.28, 841.89},
      {"Letter", 612, 792},
      {"LEGAL", 612, 1008},
      {"iso_a4_210x297mm", 595.28, 841.89},
      {"na_letter_8.5x11in", 612, 792},
      {"om_small-photo_100x150mm", 283.46, 425.2},
  };
  for (const auto& c : known) {
    const auto size = media_size(c.name);
    ASSERT_TRUE(size.has_value()) << c.name;
    EXPECT_NEAR(size->width, c.width, 0.01) << c.name;
    EXPECT_NEAR(size->height, c.height, 0.01) << c.name;
  }
  for (const char* unknown : {"", "B17", "iso_a4", "na_x_0x11in", "na_letter_8.5x11ft", "x_-1x2mm"})
    EXPECT_FALSE(media_size(unknown).has_value()) << unknown;
  EXPECT_EQ(pwg_media_name("A4"), "iso_a4_210x297mm");
  EXPECT_EQ(pwg_media_name("letter"), "na_letter_8.5x11in");
  EXPECT_EQ(pwg_media_name("iso_a5_148x210mm"), "iso_a5_148x210mm");
}

// The PWG media of a page come from its size in hundredths of a
// millimetre, the nearest ones.
TEST(PageLayout, HundredthsOfAMillimetreAreTheNearest) {
  EXPECT_EQ(hundredths_from_points(595.28), 21000);  // A4's 210 mm: 20999.99...
  EXPECT_EQ(hundredths_from_points(841.89), 29700);  // and its 297 mm: 29700.06...
  EXPECT_EQ(hundredths_from_points(612), 21590);     // US Letter's 8.5 inches
  EXPECT_EQ(hundredths_from_points(72.0 * 0.5 / 2540), 1) << "a half rounds away from zero";
  EXPECT_EQ(hundredths_from_points(-72.0 * 0.5 / 2540), -1);
  EXPECT_EQ(hundredths_from_points(0.01), 0);
}

TEST(PageLayout, TheColumnsFillTheWidthAndAPageHoldsWholeBands) {
  const PageLayout letter = lay_out_page({612, 792}, {18, 18, 18, 18}, 80);
  EXPECT_DOUBLE_EQ(letter.font_size, 12) << "576 points over 80 columns of 0.6 em";
  EXPECT_DOUBLE_EQ(letter.leading, 12);
  EXPECT_EQ(letter.bands_per_page, 9) << "63 of the 64 lines";
  const PageLayout wide = lay_out_page({612, 792}, {18, 18, 18, 18}, 132);
  EXPECT_NEAR(wide.font_size, 576.0 / (0.6 * 132), 1e-9);
  EXPECT_EQ(lay_out_page({100, 50}, {18, 18, 18, 18}, 80).bands_per_page, 1) << "a page too small still holds one";
}

// At 80 columns on a page 612 points wide a line is 12 points high: whole
// bands of 7 lines, not a line more or less, between the margins.
TEST(PageLayout, APageHoldsTheBandsWhoseLinesFitAndNoMore) {
  const struct {
    double height;
    int bands;
  } cases[] = {
      {36 + 63 * 12, 9},        // 63 lines: 9 bands exactly
      {36 + 63 * 12 - 1, 8},    // a point short of 63 lines
      {36 + 62 * 12, 8},        // 62 lines
      {36 + 70 * 12 - 0.5, 9},  // half a point short of 10 bands
      {36 + 70 * 12, 10},       // 70 lines
      {1008, 11},               // Legal: 81 lines
  };
  for (const auto& c : cases)
    EXPECT_EQ(lay_out_page({612, c.height}, {18, 18, 18, 18}, 80).bands_per_page, c.bands) << c.height;
}

TEST(PageLayout, PagesOfWholeBandsWithTheClosingLinesOnTheLast) {
  std::string job;
  for (int band = 0; band < 5; ++band)
    for (int line = 0; line < 7; ++line) job += std::to_string(band) + "." + std::to_string(line) + "\r\n";
  job += " \r\n \r\n";
  const auto pages = paginate(job, 2);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].size(), 14u);
  EXPECT_EQ(pages[0].front(), "0.0");
  EXPECT_EQ(pages[1].front(), "2.0");
  EXPECT_EQ(pages[2].size(), 9u) << "the last band and the two closing lines";
  const auto exact = paginate(job, 5);
  ASSERT_EQ(exact.size(), 1u) << "closing lines that would begin a page stay on the last one";
  EXPECT_EQ(exact[0].size(), 37u);
  const auto one_a_page = paginate(job, 1);
  ASSERT_EQ(one_a_page.size(), 5u);
  EXPECT_EQ(one_a_page[3].size(), 7u) << "the closing lines stay on the last page, not on the one before";
  EXPECT_EQ(one_a_page[4].front(), "4.0");
}

// The blank lines at a job's end never make a sheet of their own: a last
// band of blanks (a message whose final blank follows a hard cut) stays on
// the last page with ink, however the bands fall on the pages.
TEST(PageLayout, NoSheetIsBlank) {
  const std::string ink_band = "X\r\nX\r\nX\r\nX\r\nX\r\n \r\n \r\n";
  const std::string blank_band = "        \r\n        \r\n        \r\n        \r\n        \r\n \r\n \r\n";
  const std::string closing = " \r\n \r\n";
  const struct {
    const char* what;
    std::string job;
    int bands_per_page;
    std::vector<std::size_t> page_lines;
  } cases[] = {
      {"a band of blanks after a full page", ink_band + ink_band + blank_band + closing, 2, {23}},
      {"two bands of blanks after a full page", ink_band + ink_band + blank_band + blank_band + closing, 2, {30}},
      {"a band of blanks on a page with ink", ink_band + ink_band + ink_band + blank_band + closing, 2, {14, 16}},
      {"a band of blanks in the middle is the message's own",
       ink_band + blank_band + blank_band + ink_band + closing,
       2,
       {14, 16}},
      {"blanks only: still one page", blank_band + closing, 1, {9}},
      {"blanks only, more than a page", blank_band + blank_band + closing, 1, {16}},
  };
  for (const auto& c : cases) {
    const auto pages = paginate(c.job, c.bands_per_page);
    std::vector<std::size_t> lines;
    for (const auto& page : pages) lines.push_back(page.size());
    EXPECT_EQ(lines, c.page_lines) << c.what;
  }
}

}  // namespace
}  // namespace printer

namespace printer {
namespace {

// What a printer says of its media is used only where it makes a page:
// margins wider than the page, or below nothing, give way to the default
// ones, and to none on a page too small even for those.
TEST(PageNumbers, MarginsAndSizesFromAPrinterAreCheckedBeforeUse) {
  const PageSize a4{595.28, 841.89};
  const Margins given{10, 20, 30, 40};
  const struct {
    const char* what;
    PageSize page;
    Margins margins;
    Margins kept;
  } cases[] = {
      {"margins that fit", a4, given, given},
      {"wider than the page", a4, {400, 18, 400, 18}, default_margins()},
      {"taller than the page", a4, {18, 500, 18, 500}, default_margins()},
      {"negative", a4, {-5, 18, 18, 18}, default_margins()},
      {"a page too small for the default", {30, 30}, {20, 20, 20, 20}, {}},
      {"none at all", a4, {}, {}},
  };
  for (const auto& c : cases) {
    const Margins kept = margins_that_fit(c.page, c.margins);
    EXPECT_EQ(kept.left, c.kept.left) << c.what;
    EXPECT_EQ(kept.bottom, c.kept.bottom) << c.what;
    EXPECT_EQ(kept.right, c.kept.right) << c.what;
    EXPECT_EQ(kept.top, c.kept.top) << c.what;
  }
  EXPECT_TRUE(sane_page_size(a4));
  EXPECT_FALSE(sane_page_size({0, 841.89}));
  EXPECT_FALSE(sane_page_size({595.28, -1}));
  EXPECT_FALSE(sane_page_size({1e9, 841.89}));
  const PageLayout layout = lay_out_page(a4, margins_that_fit(a4, {400, 18, 400, 18}), 80);
  EXPECT_GT(layout.font_size, 0) << "a page from checked margins has a font to print with";
}

}  // namespace
}  // namespace printer
