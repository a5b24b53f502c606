// SPDX-License-Identifier: MIT
#pragma once
// A text job that the print service lays out (text/plain): the figures it
// is given so that the columns fill the printable width, and the form
// feeds that keep every band on one page.

#include <string>
#include <string_view>
#include <vector>

#include "printer/page_layout.hpp"

namespace printer {

// The print service's figures for the text, as the options cpi and lpi
// take them, and the lines a page then holds.
struct TextLayout {
  std::string cpi;
  std::string lpi;
  int lines_per_page = 1;
};

// The columns a hair wider than the printable width needs, for the print
// service wraps a line one column too long; lines as high as a line
// printer's (0.6 of the characters an inch, as 10 and 6 are); as many lines
// a page as the print service's texttopdf counts: its printable length at
// those lines an inch, cut down to whole lines (measured on A4 and Letter
// at 80 and 132 columns).
TextLayout text_layout(const PageSize& page, const Margins& margins, int columns);

// The job's frames (a band of seven lines, or the closing lines) as they go
// to the print service. A band that would not fit what is left of the page
// starts a new one with a form feed. Blank lines never make a sheet of
// their own: closing lines that would not fit are left out, and so is a
// band of blanks that would begin a page, unless a band with something on
// it follows (then the blank band keeps its place: it is the message's).
class TextPages {
 public:
  explicit TextPages(int lines_per_page) : lines_per_page_(lines_per_page) {}
  // The bytes to send for the frame: "" for blank lines left out, or held
  // back until what follows them shows whether they go.
  std::string next(std::string_view frame);
  // The bytes that end the page before another copy of the job starts on a
  // page of its own: a form feed where the page holds lines and the print
  // service would not end it by itself. Blank bands held back go.
  std::string end_page();

 private:
  // The frame on the page: a form feed first where it starts a new one.
  std::string place(std::string_view frame);

  int lines_per_page_;
  int lines_on_page_ = 0;
  std::vector<std::string> held_;  // blank bands that would begin a page
};

}  // namespace printer
