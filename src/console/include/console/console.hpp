// SPDX-License-Identifier: MIT
#pragma once
// The console services: the screen, the keyboard, and the end of the program.
// Every screen and keyboard operation of the program goes through here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/program_end.hpp"
#include "console/keys.hpp"
#include "console/number_text.hpp"
#include "console/platform.hpp"
#include "console/screen.hpp"

namespace console {

class Console : public base::ProgramEnd {
 public:
  // `transcript`, when given, is told about every ended screen line.
  explicit Console(Platform& platform, LineObserver* transcript = nullptr);
  ~Console() override = default;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }

  // The screen services of the program's own texts.
  virtual void clear_screen() { screen_.clear(); }
  virtual void write_text(std::string_view text) { screen_.write_text(text); }
  virtual void end_line() { screen_.end_line(); }

  // The oldest key as a keystroke text: one character, or code 0 and the
  // scan code; "" at once when no key waits. Ctrl-Break, extended keys
  // without a keystroke and pasted text are dropped. At the end of
  // redirected input the program ends as terminate() does.
  std::string poll_key();
  // The next keystroke that poll_key() gives, sleeping until one comes.
  std::string wait_keystroke();
  // Waits for `count` keys without echo; each gives one character, every
  // extended key and Ctrl-Break the character of code 0; pasted text is no
  // key. Error 5 for a negative count.
  std::string read_chars(int count);
  // Whether a key read takes pasted text: only a line entry types it.
  enum class Paste : std::uint8_t { Dropped, Taken };
  // The next key event, however long it takes; nothing once redirected
  // input has ended.
  std::optional<KeyEvent> next_key_or_end(Paste paste = Paste::Dropped);
  // The same, ending the program as terminate() does at the end of input.
  KeyEvent next_key(Paste paste = Paste::Dropped);
  // Throws away every key typed so far.
  void discard_typeahead() { platform_.discard_typeahead(); }
  // Whether Ctrl-C or Ctrl-Break (SIGINT) was typed while the program
  // works on something other than the keyboard (a print job): takes it,
  // and on a terminal the keys typed before it, and leaves the keys typed
  // after it waiting for the menu or the report. Never waits, and ends
  // nothing: a request to end is the waiting work's to act on
  // (end_if_asked), and the end of redirected input ends the program once
  // the keys before it are read, as ever.
  bool take_break();

  void beep() { platform_.beep(); }
  // Shows the screen as it is now, for work that waits on something other
  // than the keyboard (a busy printer): the screen is otherwise shown only
  // while the program waits for a key.
  void show_now() { platform_.pause(screen_, 0); }

  // Normal end: held output closed, the screen kept, exit status 0.
  [[noreturn]] void terminate();
  // End after a break or an error report: held output closed, then, when
  // input and output are both the terminal, the farewell and one more key.
  [[noreturn]] void abort_run();
  // End after Ctrl-C or Ctrl-Break while the screen cannot be shown:
  // "*Break*" at the cursor, held output closed, no farewell (it could not
  // be seen), exit status 0.
  [[noreturn]] void break_off();

  void close_at_end(base::HeldOutput& output) override { held_.push_back(&output); }
  void end_if_asked() override;

  // The line entry's function-key legend on line 25; it outlasts an entry.
  bool function_key_legend = false;

 private:
  // Every key the program reads comes through here, so that a request to
  // end is acted on however fast the keys arrive.
  std::optional<KeyEvent> take_key(Paste paste = Paste::Dropped);
  void close_held_output();
  [[noreturn]] void end(int status, int signal);

  Platform& platform_;
  Screen screen_;
  std::vector<base::HeldOutput*> held_;
};

}  // namespace console
