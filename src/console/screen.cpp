// SPDX-License-Identifier: MIT
#include "console/screen.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace console {

// Keeps a grid of character cells with a cursor, both addressed from 1, and a written extent for
// text lines. Written text fills cells at the cursor; ending a line hands its written part to the
// observer, if one is set, then moves down or scrolls. The status row is set separately and stays
// put when the text scrolls.
Screen::Screen() { clear(); }

void Screen::clear() {
  for (auto& row : cells_) row.fill(base::kBlank);
  extent_.fill(0);
  line_ = 1;
  column_ = 1;
}

void Screen::write_text(std::string_view text) {
  const int room = kColumns - column_ + 1;
  // Text that does not fit the rest of the line starts on a fresh one; if longer than a whole
  // line, write_raw still splits it.
  if (static_cast<int>(text.size()) > room && column_ != 1) end_line();
  write_raw(text);
}

void Screen::write_raw(std::string_view text) {
  while (!text.empty()) {
    // A full line leaves the cursor at kColumns + 1, so the wrap waits for the next byte.
    if (column_ > kColumns) next_line();
    // As much as the line holds, in one go.
    const std::size_t room = static_cast<std::size_t>(kColumns) + 1 - static_cast<std::size_t>(column_);
    const std::size_t count = std::min(room, text.size());
    std::copy_n(text.begin(), count, cells_[line_ - 1].begin() + (column_ - 1));
    column_ += static_cast<int>(count);
    extent_[line_ - 1] = std::max(extent_[line_ - 1], column_ - 1);
    text.remove_prefix(count);
  }
}

void Screen::end_line() { next_line(); }

void Screen::report_line(int line) {
  if (observer_ != nullptr) observer_->line_ended(line_text(line).substr(0, extent_[line - 1]));
}

void Screen::next_line() {
  // Reported before scrolling, which would put another line's cells in this row.
  report_line(line_);
  if (line_ == kTextLines) {
    scroll_up();
  } else {
    ++line_;
  }
  column_ = 1;
}

void Screen::scroll_up() {
  std::move(cells_.begin() + 1, cells_.begin() + kTextLines, cells_.begin());
  std::move(extent_.begin() + 1, extent_.begin() + kTextLines, extent_.begin());
  cells_[kTextLines - 1].fill(base::kBlank);
  extent_[kTextLines - 1] = 0;
}

void Screen::move_cursor(int line, int column) {
  line_ = std::clamp(line, 1, kTextLines);
  column_ = std::clamp(column, 1, kColumns + 1);
}

void Screen::set_cell(int line, int column, std::uint8_t byte) {
  cells_[line - 1][column - 1] = byte;
  extent_[line - 1] = std::max(extent_[line - 1], column);
}

void Screen::erase(int line, int column, int count) {
  auto& row = cells_[line - 1];
  std::fill_n(row.begin() + (column - 1), count, base::kBlank);
  int& extent = extent_[line - 1];
  // The extent shrinks only when the erased run reaches it: with extent 10, erasing 7 cells from
  // column 4 leaves 3, erasing 3 leaves 10.
  if (column + count - 1 >= extent) extent = std::min(extent, column - 1);
}

std::string_view Screen::line_text(int line) const {
  const auto& row = cells_[line - 1];
  return {reinterpret_cast<const char*>(row.data()), row.size()};
}

std::string Screen::trimmed_line(int line) const {
  std::string_view text = line_text(line);
  const auto last = text.find_last_not_of(' ');
  return std::string(last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1));
}

void Screen::set_status_line(std::string_view text) {
  auto& row = cells_[kLines - 1];
  row.fill(base::kBlank);
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), kColumns), row.begin());
}

}  // namespace console
