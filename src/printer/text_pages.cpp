// SPDX-License-Identifier: MIT
#include "printer/text_pages.hpp"

#include <algorithm>
#include <charconv>

#include "base/text.hpp"

namespace printer {

namespace {

int lines_in(std::string_view frame) {
  int lines = 0;
  for (std::size_t at = frame.find("\r\n"); at != std::string_view::npos; at = frame.find("\r\n", at + 2)) ++lines;
  return lines;
}

}  // namespace

TextLayout text_layout(const PageSize& page, const Margins& margins, int columns) {
  const double width = (page.width - margins.left - margins.right) / kPointsPerInch;
  const double cpi = (columns + 0.05) / width;
  const std::string lpi = base::fixed_decimals(cpi * 0.6, 4);
  // The lines a page holds at the lpi as the print service reads it, its
  // four decimals; read back as it was written, in no locale.
  double lpi_given = 0;
  std::from_chars(lpi.data(), lpi.data() + lpi.size(), lpi_given);
  const double printable = (page.height - margins.top - margins.bottom) / kPointsPerInch;
  return {base::fixed_decimals(cpi, 4), lpi, std::max(1, static_cast<int>(printable * lpi_given))};
}

std::string TextPages::next(std::string_view frame) {
  const int lines = lines_in(frame);
  const bool fits = lines_on_page_ == 0 || lines_on_page_ + lines <= lines_per_page_;
  if (lines < kLinesPerBand) {
    // The closing lines: the job ends, and blank bands held back go.
    held_.clear();
    return fits ? place(frame) : std::string();
  }
  const bool blank = frame.find_first_not_of(" \r\n") == std::string_view::npos;
  if (blank && (!fits || !held_.empty())) {
    held_.emplace_back(frame);
    return {};
  }
  std::string bytes;
  for (const std::string& kept : held_) bytes += place(kept);
  held_.clear();
  bytes += place(frame);
  return bytes;
}

std::string TextPages::place(std::string_view frame) {
  const int lines = lines_in(frame);
  std::string bytes;
  if (lines_on_page_ > 0 && lines_on_page_ + lines > lines_per_page_) {
    // A page that whole bands fill to its last line the print service ends
    // by itself; a form feed there would add a blank page.
    if (lines_on_page_ < lines_per_page_) bytes += '\f';
    lines_on_page_ = 0;
  }
  bytes.append(frame);
  lines_on_page_ += lines;
  return bytes;
}

std::string TextPages::end_page() {
  held_.clear();
  const bool form_feed = lines_on_page_ > 0 && lines_on_page_ < lines_per_page_;
  lines_on_page_ = 0;
  return form_feed ? "\f" : "";
}

}  // namespace printer
