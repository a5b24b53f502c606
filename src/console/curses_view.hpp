// SPDX-License-Identifier: MIT
#pragma once
// The screen model shown on a real terminal. This adapter is the only code
// that talks to ncurses; its header keeps ncurses out of everyone else, and
// the rest of the console sees it as a TerminalView.

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "base/locale_characters.hpp"
#include "console/key_decoder.hpp"
#include "console/screen.hpp"
#include "console/terminal_features.hpp"
#include "terminal_view.hpp"

namespace console {

class CursesView final : public TerminalView {
 public:
  // Takes over the terminal on standard output, or gives nullptr when the
  // terminal type cannot be driven (no cursor addressing, an unknown type,
  // a damaged description). A terminal whose cursor the program changes is
  // asked what the cursor is (asks_terminal()); nothing waits for its
  // answers, which come through take_answer(). `services` is what holds
  // the program's state: the crash's reset.
  static std::unique_ptr<CursesView> open(const ViewServices& services);
  ~CursesView() override;

  void render(const Screen& screen) override;
  bool can_show() const override;
  void resize() override;
  void beep() const override;
  void close(const Screen& last) override;

  bool asks_terminal() const override { return !queries_.empty(); }
  void take_answer(const TerminalAnswer& answer) override;
  void taken_again() override;

  std::string take_again_bytes() const override;
  bool brackets_paste() const override { return !paste_off_.empty(); }

 private:
  explicit CursesView(const ViewServices& services) : services_(services) {}
  static bool start_curses();
  bool take_terminal_features();
  void take_features_of_entry();
  std::string cursor_style(int shape) const;
  std::string cursor_colour(const std::string& colour) const;
  std::string give_back_bytes() const;
  void prepare_emergency_reset();
  void send(const std::string& bytes) const;
  void render_notice();
  int line_on_row(const Screen& screen, int row) const;
  void apply_cursor(const Screen& screen);
  void send_cursor_style();
  void write_last_screen(const Screen& last);

  ViewServices services_;
  base::LocaleCharacters characters_;  // the terminal's, as the screen shows them
  bool open_ = false;
  bool shadow_valid_ = false;
  bool alternate_screen_ = false;
  int shown_shape_ = -1;
  bool style_pending_ = false;
  std::array<std::array<std::uint8_t, kColumns>, kLines> shadow_{};
  std::string underline_cursor_;      // overwrite mode, "" when the terminal has no cursor styles
  std::string block_cursor_;          // insert mode
  TerminalFeatures features_;         // where the cursor's styles and colour come from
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
