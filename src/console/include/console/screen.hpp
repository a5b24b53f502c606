// SPDX-License-Identifier: MIT
#pragma once
// The in-memory PC text screen: 25 lines of 80 cells holding CP437 bytes.
// Lines 1-24 are the text area, which scrolls; line 25 lies outside it.
// This model is pure: the terminal adapter and the transcript only read it.
// It keeps, for every line, how far the line has been written, which is
// what an ended line hands to its observer.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

inline constexpr int kLines = 25;
inline constexpr int kColumns = 80;
inline constexpr int kTextLines = 24;

enum class CursorShape { Hidden, Underline, Block };

// Told about every screen line the moment it is ended, by end_line or by
// wrapping past column 80, before any scroll moves it. The transcript of
// redirected output is built from these calls.
class LineObserver {
 public:
  virtual ~LineObserver() = default;
  // `cells` runs from column 1 to the rightmost column written on the line.
  virtual void line_ended(std::string_view cells) = 0;
  // True when it wants to hear of every character the line entry types.
  virtual bool hears_typing() const { return false; }
  // The line entry has just typed the character that stands in `column`
  // (1-80) of the line whose cells these are.
  virtual void character_typed(std::string_view /*cells*/, int /*column*/) {}
};

class Screen {
 public:
  Screen();

  // All 25 lines blank, cursor at line 1, column 1.
  void clear();
  // Writes the text as one item: when it is longer than the cells left on
  // the line and the cursor is not in column 1, the item starts on a new
  // line. Long texts fill whole lines and go on below.
  void write_text(std::string_view text);
  // Writes the characters from the cursor with wrapping but no fitting step.
  void write_raw(std::string_view text);
  // Cursor to column 1 of the next line; on line 24 the text area scrolls.
  // A cursor in column 81 makes no difference.
  void end_line();

  // Cursor line 1-24 and column 1-81 (81: the 80th cell was just written).
  int cursor_line() const { return line_; }
  int cursor_column() const { return column_; }
  // Puts the cursor anywhere in the text area; column 1-81.
  void move_cursor(int line, int column);

  // The byte in a cell; line 1-25, column 1-80.
  std::uint8_t cell(int line, int column) const { return cells_[line - 1][column - 1]; }
  // Sets a cell without moving the cursor; line 1-25, column 1-80.
  void set_cell(int line, int column, std::uint8_t byte);
  // The 80 cells of a line, as bytes.
  std::string_view line_text(int line) const;
  // The line's cells without trailing blanks.
  std::string trimmed_line(int line) const;
  // Rightmost column written on the line since it was last blanked (0: none).
  int line_extent(int line) const { return extent_[line - 1]; }

  // Blanks `count` cells from the column on (line 1-24). When that takes
  // away the line's last written cell, the line counts as written up to the
  // column before them.
  void erase(int line, int column, int count);
  // Tells the observer about the line as if it had been ended now.
  void report_line(int line);
  // True when the observer hears of typed characters.
  bool typing_heard() const { return observer_ != nullptr && observer_->hears_typing(); }
  // Tells the observer that the character in the cell was just typed.
  void report_typed(int line, int column) {
    if (observer_ != nullptr) observer_->character_typed(line_text(line).substr(0, extent_[line - 1]), column);
  }

  // Scrolls the text area up by one line; line 24 becomes blank.
  void scroll_up();

  // Bottom line 25, outside the text area; padded or cut to 80 cells.
  void set_status_line(std::string_view text);

  CursorShape cursor_shape() const { return cursor_shape_; }
  void set_cursor_shape(CursorShape shape) { cursor_shape_ = shape; }

  void set_observer(LineObserver* observer) { observer_ = observer; }

 private:
  void next_line();

  std::array<std::array<std::uint8_t, kColumns>, kLines> cells_{};
  std::array<int, kLines> extent_{};
  int line_ = 1;
  int column_ = 1;
  CursorShape cursor_shape_ = CursorShape::Hidden;
  LineObserver* observer_ = nullptr;
};

}  // namespace console
