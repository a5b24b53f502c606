// SPDX-License-Identifier: MIT
#include "console/transcript.hpp"

#include "base/cp437.hpp"
#include "base/posix_io.hpp"

namespace console {

namespace {
constexpr std::size_t kHeldBytes = std::size_t{16} * 1024;
}

std::string Transcript::shown(std::string_view cells) const {
  return characters_ != nullptr ? base::cp437_cells_in_locale(cells, *characters_) : base::cp437::to_utf8(cells);
}

void Transcript::line_ended(std::string_view cells) {
  if (!echoed_lines_.empty()) {
    // The echo showed this line already; it is written again only when
    // editing made it differ.
    const std::string was_shown = std::move(echoed_lines_.front());
    echoed_lines_.pop_front();
    if (cells != was_shown) held_ += shown(cells) + '\n';
    return;
  }
  if (!echoed_.empty()) {
    // Behind what the echo showed, or, when editing changed that, on a
    // line of its own.
    if (cells.substr(0, echoed_.size()) == echoed_) {
      cells.remove_prefix(echoed_.size());
    } else {
      held_ += '\n';
    }
    echoed_.clear();
  }
  held_ += shown(cells);
  held_ += '\n';
  // Input from a file may never make the program wait: write out as we go.
  if (held_.size() >= kHeldBytes) flush();
}

void Transcript::character_typed(std::string_view cells, int column) {
  if (!echo_typing_) return;
  if (echoed_.size() == static_cast<std::size_t>(kColumns)) {
    // The entry goes on below, as the screen's line does.
    held_ += '\n';
    echoed_lines_.push_back(std::move(echoed_));
    echoed_.clear();
  }
  const auto at = static_cast<std::size_t>(column - 1);
  const std::string_view before = cells.substr(0, at);
  if (before.size() >= echoed_.size() && before.substr(0, echoed_.size()) == echoed_) {
    // Nothing shown was edited: the line as the screen has it, up to and
    // with the character (a prompt not yet shown comes first).
    held_ += shown(cells.substr(echoed_.size(), at + 1 - echoed_.size()));
    echoed_ = cells.substr(0, at + 1);
  } else {
    held_ += shown(cells.substr(at, 1));
    echoed_ += cells[at];
  }
}

void Transcript::flush() {
  // Output that went away loses nothing the program still needs.
  base::write_all(fd_, held_);
  held_.clear();
}

void Transcript::echo(const Screen& screen) {
  const int line = screen.cursor_line();
  const std::string_view cells = screen.line_text(line).substr(0, static_cast<std::size_t>(screen.line_extent(line)));
  if (cells.size() > echoed_.size() && cells.substr(0, echoed_.size()) == echoed_) {
    held_ += shown(cells.substr(echoed_.size()));
    echoed_ = cells;
  }
  flush();
}

void Transcript::finish(const Screen& screen) {
  const int line = screen.cursor_line();
  if (screen.line_extent(line) > 0) line_ended(screen.line_text(line).substr(0, screen.line_extent(line)));
  flush();
}

}  // namespace console
