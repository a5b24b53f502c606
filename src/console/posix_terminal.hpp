#pragma once
// The real console: keys from standard input, the screen on standard output.
//
// A terminal on standard input is put in raw mode and its bytes decoded into
// PC keystrokes; redirected input gives one keystroke per byte, with LF or
// CR LF as one Enter. A terminal on standard output shows the screen through
// ncurses; redirected output gets a plain transcript of the ended lines.
// SIGINT stands for Ctrl-Break; SIGTERM and SIGHUP end the program at its
// next wait; a crash signal gives the terminal back and is re-raised.

#include <termios.h>

#include <deque>
#include <memory>
#include <string>

#include "console/curses_view.hpp"
#include "console/key_decoder.hpp"
#include "console/platform.hpp"

namespace console {

class PosixTerminal : public Platform {
 public:
  PosixTerminal();
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  std::optional<KeyEvent> take_key() override;
  Wake wait_for_input(const Screen& screen) override;
  void discard_typeahead() override;
  void pause(const Screen& screen, int milliseconds) override;
  void beep() override;
  bool is_interactive() const override { return input_is_tty_ && output_is_tty_; }
  int termination_signal() const override;
  void finish(const Screen& screen) override;
  void line_ended(std::string_view cells) override;

 private:
  void read_available(int timeout_ms);
  void take_bytes(std::string_view bytes);
  void handle_signals();
  void show(const Screen& screen);
  void flush_transcript();
  void restore_input_modes();

  bool input_is_tty_ = false;
  bool output_is_tty_ = false;
  bool input_ended_ = false;
  bool finished_ = false;
  bool last_was_cr_ = false;
  bool have_saved_modes_ = false;
  termios saved_modes_{};
  KeyDecoder decoder_;
  std::deque<KeyEvent> keys_;
  std::unique_ptr<CursesView> view_;
  std::string transcript_;
};

}  // namespace console
