// SPDX-License-Identifier: MIT
#pragma once
// The screen model shown on a real terminal. This adapter is the only code
// that talks to ncurses; its header keeps ncurses out of everyone else.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "console/screen.hpp"

namespace console {

class CursesView {
 public:
  // Sends the terminal a query and gives what its answer says ("" when no
  // answer came in time).
  using AskTerminal = std::function<std::string(std::string_view query)>;
  // Takes over the terminal on standard output, or gives nullptr when the
  // terminal type cannot be driven (no cursor addressing, an unknown type,
  // a damaged description). `ask` is how it asks a terminal that answers
  // for its cursor colour.
  static std::unique_ptr<CursesView> open(const AskTerminal& ask);
  ~CursesView();
  CursesView(const CursesView&) = delete;
  CursesView& operator=(const CursesView&) = delete;

  // Sends the terminal only the cells that differ from what it shows, then
  // places and shapes the cursor. A window smaller than 80x24 gets a notice.
  void render(const Screen& screen);
  // True while the window is large enough to show the text area.
  bool can_show() const;
  // The window changed size: learn the new size and repaint everything.
  void resize();
  void beep() const;
  // Gives the terminal back: the screen is cleared in the terminal's own
  // colours, the alternate screen left, and the last screen written into
  // the shell's screen, so that it stays in view with the prompt right below
  // it. Safe to call twice.
  void close(const Screen& last);

  // Bytes that put the terminal's modes and cursor back, for a crash.
  const std::string& emergency_reset() const { return emergency_reset_; }
  // True when pasted text comes bracketed (ESC [ 200 ~ ... ESC [ 201 ~).
  bool brackets_paste() const { return !paste_off_.empty(); }

 private:
  CursesView() = default;
  static bool start_curses();
  void take_terminal_features(const AskTerminal& ask);
  void send(const std::string& bytes) const;
  void render_notice();
  int line_on_row(const Screen& screen, int row) const;
  void apply_cursor(const Screen& screen);
  void send_cursor_style();
  void write_last_screen(const Screen& last) const;

  bool open_ = false;
  bool shadow_valid_ = false;
  bool alternate_screen_ = false;
  int shown_shape_ = -1;
  bool style_pending_ = false;
  std::array<std::array<std::uint8_t, kColumns>, kLines> shadow_{};
  std::string emergency_reset_;
  std::string underline_cursor_;     // overwrite mode, "" when the terminal has no cursor styles
  std::string block_cursor_;         // insert mode
  std::string cursor_style_reset_;   // back to the terminal's own style
  std::string cursor_colour_set_;    // light grey
  std::string cursor_colour_reset_;  // the terminal's own colour
  std::string paste_on_;             // bracketed paste
  std::string paste_off_;
  std::string keypad_on_;  // keypad-transmit mode
  std::string keypad_off_;
};

}  // namespace console
