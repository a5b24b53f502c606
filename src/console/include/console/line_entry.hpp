// SPDX-License-Identifier: MIT
#pragma once
// The edited line entry at the cursor.

#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"

namespace console {

inline constexpr int kMaxLineLength = 255;

// Writes the prompt, lets the user edit a line of up to 255 characters with
// echo, and returns it on Enter, case as typed, without the Enter; the
// screen line is ended. Every entry starts empty in overwrite mode. The
// line wraps at column 80 and scrolls the text area as it grows. Ctrl-C or
// Ctrl-Break ends the program with "*Break*" and abort_run(). Error 62 when
// redirected input ends before the line does.
std::string read_line(Console& console, std::string_view prompt);

// What a key does in the line entry.
enum class EditAction {
  Type,
  Enter,
  Backspace,
  Delete,
  Left,
  Right,
  Home,
  End,
  WordLeft,
  WordRight,
  DeleteToEnd,
  Erase,
  Tab,
  ToggleInsert,
  ToggleLegend,
  BackToOverwrite,  // nothing but the switch back to overwrite mode (Ctrl-J)
  Ignore,           // nothing at all (the function keys)
  Break,
  Refuse,  // a beep
  Drop     // a key without a keystroke: nothing, not even a beep
};
EditAction action_of(const KeyEvent& key);

// One entry's editor, for callers that drive it key by key. It starts at
// the cursor, empty and in overwrite mode.
class LineEditor {
 public:
  explicit LineEditor(Console& console);
  // Acts on one key and shows the result; true when Enter ended the entry.
  // A break ends the program.
  bool handle(const KeyEvent& key);
  // Ends the screen line below the last character and gives the line.
  std::string finish();
  // The next key, waiting as needed; error 62 at the end of the input.
  KeyEvent next_key();

  const std::string& line() const { return line_; }
  std::size_t position() const { return position_; }
  bool insert_mode() const { return insert_; }
  // Where the first character of the line stands on the screen now.
  int start_line() const { return start_line_; }
  int start_column() const { return start_offset_ + 1; }

 private:
  // Each changes the line or the cursor and gives the first index of the
  // line whose cell must be drawn again (the line's length for none).
  std::size_t act(EditAction action, const KeyEvent& key);
  std::size_t backspace();
  std::size_t delete_at_cursor();
  std::size_t right();
  std::size_t word_left();
  std::size_t word_right();
  std::size_t delete_to_end();
  std::size_t erase();
  std::size_t tab();
  std::size_t toggle_legend();
  std::size_t type(char c);

  int line_of(std::size_t index) const;
  int column_of(std::size_t index) const;
  int ensure_visible(int line);
  void show_from(std::size_t from, std::size_t old_length);
  void show_cursor();
  void hide_cursor();
  void place_cursor_behind_line();
  [[noreturn]] void stop_on_break();
  void show_legend();

  Console& console_;
  Screen& screen_;
  int start_line_;
  int start_offset_;
  std::string line_;
  std::size_t position_ = 0;
  bool insert_ = false;
  std::vector<std::size_t> typed_;  // where the key at hand typed characters
  bool pasting_ = false;            // the key at hand is pasted text
  bool paste_refused_ = false;      // a pasted character met the limit
};

// The text of the function-key legend that Ctrl-T shows on line 25.
std::string function_key_legend_text();

}  // namespace console
