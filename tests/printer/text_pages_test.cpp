// SPDX-License-Identifier: MIT
// Text that the print service lays out: its figures, and the form feeds
// that keep every band on one page.

#include "printer/text_pages.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace printer {
namespace {

std::string lines(int count, char mark) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::string(3, mark) + "\r\n";
  return text;
}

// Letter less a quarter inch a side is 8 by 10.5 inches: 80 columns a hair
// over 10 an inch, lines 0.6 of that, and 63 whole lines, 9 bands exactly.
TEST(TextPages, TheFiguresFillThePrintableWidth) {
  const Margins quarter_inch{18, 18, 18, 18};
  const TextLayout letter = text_layout({612, 792}, quarter_inch, 80);
  EXPECT_NEAR(std::atof(letter.cpi.c_str()), 80.05 / 8, 1e-4);
  EXPECT_NEAR(std::atof(letter.lpi.c_str()), 80.05 / 8 * 0.6, 1e-4);
  EXPECT_EQ(letter.cpi.find('.'), 2u) << letter.cpi;
  EXPECT_EQ(letter.cpi.size(), 7u) << "four decimals: " << letter.cpi;
  EXPECT_EQ(letter.lines_per_page, 63);
  const TextLayout wide = text_layout({612, 792}, quarter_inch, 132);
  EXPECT_NEAR(std::atof(wide.cpi.c_str()), 132.05 / 8, 1e-4);
  EXPECT_EQ(wide.lines_per_page, 103) << "10.5 inches at 9.9 lines an inch";
  EXPECT_EQ(text_layout({612, 40}, quarter_inch, 80).lines_per_page, 1) << "at least one line";
}

TEST(TextPages, ABandThatDoesNotFitStartsAPageAndClosingLinesAloneGo) {
  const std::string band = lines(7, 'B');
  const std::string closing = lines(2, ' ');
  TextPages ten(10);
  EXPECT_EQ(ten.next(band), band);
  EXPECT_EQ(ten.next(band), "\f" + band) << "7 + 7 lines do not fit 10";
  EXPECT_EQ(ten.next(closing), closing) << "7 + 2 fit";

  TextPages eight(8);
  EXPECT_EQ(eight.next(band), band);
  EXPECT_EQ(eight.next(closing), "") << "closing lines alone on a page would be a blank sheet";

  // A page that whole bands fill to its last line is ended by the print
  // service: a form feed there would add a blank page.
  TextPages fourteen(14);
  EXPECT_EQ(fourteen.next(band), band);
  EXPECT_EQ(fourteen.next(band), band);
  EXPECT_EQ(fourteen.next(band), band);
  EXPECT_EQ(fourteen.next(band), band);
  EXPECT_EQ(fourteen.next(band), band);
  EXPECT_EQ(fourteen.next(closing), closing);
}

// A band of blanks (the message's final blank after a hard cut) that
// would begin a page makes no sheet of its own; one that fits, or that
// ink follows, keeps its place.
TEST(TextPages, NoSheetOfBlanksOnly) {
  const std::string band = lines(7, 'B');
  const std::string blank = lines(7, ' ');
  const std::string closing = lines(2, ' ');
  TextPages ten(10);
  EXPECT_EQ(ten.next(band), band);
  EXPECT_EQ(ten.next(blank), "") << "it would begin a page";
  EXPECT_EQ(ten.next(closing), closing) << "they fit where the blank band did not";

  TextPages again(10);
  EXPECT_EQ(again.next(band), band);
  EXPECT_EQ(again.next(blank), "");
  EXPECT_EQ(again.next(blank), "");
  EXPECT_EQ(again.next(band), "\f" + blank + "\f" + blank + "\f" + band) << "the message's gap, then its ink";

  TextPages fits(20);
  EXPECT_EQ(fits.next(band), band);
  EXPECT_EQ(fits.next(blank), blank) << "on a page with room it is the message's";
  EXPECT_EQ(fits.next(blank), "") << "the next would begin a page";
  EXPECT_EQ(fits.next(closing), closing);
  TextPages full(14);
  EXPECT_EQ(full.next(band), band);
  EXPECT_EQ(full.next(band), band);
  EXPECT_EQ(full.next(blank), "");
  EXPECT_EQ(full.next(closing), "") << "nor the closing lines, after a full page";
}

}  // namespace
}  // namespace printer
