// SPDX-License-Identifier: MIT
#pragma once
// The screen model shown on a real terminal. This adapter is the only code
// that talks to ncurses; its header keeps ncurses out of everyone else.

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "console/key_decoder.hpp"
#include "console/screen.hpp"
#include "console/terminal_features.hpp"

namespace console {

class CursesView {
 public:
  // Takes over the terminal on standard output, or gives nullptr when the
  // terminal type cannot be driven (no cursor addressing, an unknown type,
  // a damaged description). A terminal whose cursor the program changes is
  // asked what the cursor is (asks_terminal()); nothing waits for its
  // answers, which come through take_answer().
  static std::unique_ptr<CursesView> open();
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

  // True when the terminal was asked for its cursor: the answers end with
  // that of the primary device attributes.
  bool asks_terminal() const { return !queries_.empty(); }
  // What the terminal answered: the cursor's style and colour it had, which
  // go back at the end. The grey cursor is set only once the colour it
  // replaces is known.
  void take_answer(const TerminalAnswer& answer);
  // The terminal was given back for a stop and is ours again: everything
  // is drawn anew, and the terminal is asked again what its cursor is.
  void taken_again();

  // Bytes that put the terminal's modes and cursor back, for a crash.
  const std::string& emergency_reset() const { return emergency_reset_; }
  // Bytes that take the terminal again after a stop.
  std::string take_again_bytes() const;
  // True when pasted text comes bracketed (ESC [ 200 ~ ... ESC [ 201 ~).
  bool brackets_paste() const { return !paste_off_.empty(); }

 private:
  CursesView() = default;
  static bool start_curses();
  void take_terminal_features();
  std::string cursor_style(int shape) const;
  std::string cursor_colour(const std::string& colour) const;
  void prepare_emergency_reset();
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
  std::string underline_cursor_;  // overwrite mode, "" when the terminal has no cursor styles
  std::string block_cursor_;      // insert mode
  FeatureSource style_source_ = FeatureSource::None;
  FeatureSource colour_source_ = FeatureSource::None;
  bool style_changed_ = false;        // a style was sent, which must go back
  std::string cursor_style_format_;   // the entry's Ss
  std::string entry_style_reset_;     // the entry's or the family's own reset
  std::string cursor_style_reset_;    // back to the style the terminal had
  std::string cursor_colour_format_;  // the entry's Cs
  std::string cursor_colour_reset_;   // the colour the terminal told, "" until it did
  std::string queries_;               // what the terminal is asked, "" for nothing
  std::string paste_on_;              // bracketed paste
  std::string paste_off_;
  std::string keypad_on_;  // keypad-transmit mode
  std::string keypad_off_;
};

}  // namespace console
