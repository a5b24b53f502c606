#pragma once
// The console services: the screen, the keyboard, and the end of the program.
// Every screen and keyboard operation of the program goes through here.

#include <functional>
#include <string>
#include <string_view>

#include "console/keys.hpp"
#include "console/number_text.hpp"
#include "console/platform.hpp"
#include "console/screen.hpp"

namespace console {

// Thrown to end the program after its streams are closed and the terminal
// is given back; main returns `status` (or re-raises `signal`).
struct ProgramExit {
  int status = 0;
  int signal = 0;
};

// How the console raises a numbered error: the program's one raise path,
// wired in at start-up. It does not return.
using ErrorRaiser = void (*)(int code);

class Console {
 public:
  explicit Console(Platform& platform);

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  Platform& platform() { return platform_; }

  void clear_screen() {
    probe("clear_screen");
    screen_.clear();
  }
  void write_text(std::string_view text) {
    probe("write_text");
    screen_.write_text(text);
  }
  void end_line() {
    probe("end_line");
    screen_.end_line();
  }

  // Called before each screen service runs, with its name: where tests
  // make a service fail.
  using ServiceProbe = std::function<void(std::string_view service)>;
  void set_service_probe(ServiceProbe probe) { probe_ = std::move(probe); }

  // The oldest key as a keystroke text: one character, or code 0 and the
  // scan code; "" at once when no key waits. Ctrl-Break is dropped. At the
  // end of redirected input the program ends as terminate() does.
  std::string poll_key();
  // Sleeps until a key may be waiting, showing the screen first. This is
  // how waiting loops wait without spinning.
  void wait_for_key();
  // As wait_for_key(), but false at the end of redirected input instead of
  // ending the program.
  bool wait_for_key_or_end();
  // Waits for `count` keys without echo; each gives one character, every
  // extended key and Ctrl-Break the character of code 0. Error 5 for a
  // negative count.
  std::string read_chars(int count);
  // The next key event, waiting as long as it takes (for the line entry).
  KeyEvent next_key();

  void beep() { platform_.beep(); }

  // Normal end: streams closed, the screen kept, exit status 0.
  [[noreturn]] void terminate();
  // End after a break or an error report: streams closed, then, when input
  // and output are both the terminal, the farewell and one more key.
  [[noreturn]] void abort_run();

  // Ends the program if a signal asked for that (SIGTERM, SIGHUP); for
  // work that waits on something other than the keyboard.
  void end_if_asked();

  // Who closes the open streams when the program ends.
  void set_stream_closer(std::function<void()> closer) { close_streams_ = std::move(closer); }
  void set_error_raiser(ErrorRaiser raiser) { raise_ = raiser; }
  [[noreturn]] void raise(int code);

  // The line entry's function-key legend on line 25; it outlasts an entry.
  bool function_key_legend = false;

 private:
  [[noreturn]] void end(int status);
  void close_streams();
  void probe(std::string_view service) {
    if (probe_) probe_(service);
  }

  Platform& platform_;
  Screen screen_;
  std::function<void()> close_streams_;
  ErrorRaiser raise_ = nullptr;
  ServiceProbe probe_;
};

}  // namespace console
