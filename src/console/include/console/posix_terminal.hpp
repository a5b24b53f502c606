// SPDX-License-Identifier: MIT
#pragma once
// The real console: keys from standard input, the screen on standard output.
//
// A terminal on standard input is put in raw mode and its bytes decoded into
// PC keystrokes; redirected input gives one keystroke per byte, with LF or
// CR LF as one Enter. A terminal on standard output shows the screen through
// ncurses, loaded when the menu takes the terminal (the constructor);
// redirected output gets a plain transcript of the ended lines.
// SIGINT stands for Ctrl-Break; SIGTERM and SIGHUP end the program at its
// next wait; SIGTSTP gives the terminal back for the stop and takes it
// again after; a crash signal gives the terminal back and is re-raised.

#include <termios.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

#include "console/key_decoder.hpp"
#include "console/platform.hpp"
#include "console/transcript.hpp"
#include "console/user_text.hpp"

namespace console {

class TerminalView;

class PosixTerminal : public Platform {
 public:
  PosixTerminal();
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  std::optional<KeyEvent> take_key() override;
  Wake wait_for_input(const Screen& screen) override;
  void discard_typeahead() override;
  bool take_break() override;
  void pause(const Screen& screen, int milliseconds) override;
  void beep() override;
  bool is_interactive() const override { return input_is_tty_ && output_is_tty_; }
  int termination_signal() const override;
  void finish(const Screen& screen) override;
  [[noreturn]] void end_process(int status, int signal) override;

  // What watches the screen's ended lines when output is not a terminal
  // the program can drive; nullptr on a terminal.
  LineObserver* transcript() { return transcript_ ? &*transcript_ : nullptr; }

 private:
  void hold_echo();
  void open_view();
  void read_available(int timeout_ms);
  int wait_limit_ms() const;
  bool keys_wait();
  std::optional<Wake> keys_or_end(bool keys_wait) const;
  void take_bytes(std::string_view bytes);
  void expect_answers();
  bool answers_expected() const;
  void take_answers();
  void settle_answers();
  // Keys of redirected input: LF, CR and CR LF are Enter, NUL Ctrl-2.
  void take_redirected_keys(const std::vector<KeyEvent>& keys);
  void handle_signals();
  void take_continue();
  void show(const Screen& screen);
  void restore_input_modes();

  bool input_is_tty_ = false;
  bool output_is_tty_ = false;
  bool input_ended_ = false;
  bool finished_ = false;
  bool last_was_cr_ = false;
  bool have_saved_modes_ = false;
  bool shown_since_notice_ = true;  // the screen was shown since a notice
  termios saved_modes_{};
  base::LocaleCharacters characters_;  // what the terminal's characters are
  KeyDecoder decoder_;
  TextDecoder text_decoder_;  // redirected input
  // Until when the terminal's answers to its queries are taken.
  std::optional<std::chrono::steady_clock::time_point> answers_until_;
  std::deque<KeyEvent> keys_;
  std::unique_ptr<TerminalView> view_;
  std::optional<Transcript> transcript_;
};

}  // namespace console
