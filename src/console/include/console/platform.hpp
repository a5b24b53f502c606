// SPDX-License-Identifier: MIT
#pragma once
// What stands for the PC console on this machine: a keyboard buffer and a
// display. The real one is PosixTerminal; the tests have one in memory.

#include <optional>

#include "console/keys.hpp"
#include "console/screen.hpp"

namespace console {

class Platform {
 public:
  virtual ~Platform() = default;

  // Why a wait for input came back. Break: Ctrl-C or Ctrl-Break while the
  // screen cannot be shown (a window too small), where other keys wait.
  enum class Wake { Input, EndOfInput, Terminate, Break };

  // The oldest waiting key, or nothing; never blocks.
  virtual std::optional<KeyEvent> take_key() = 0;
  // Shows the screen, then sleeps until a key may be waiting. Returns
  // EndOfInput once the input has ended and no key is left, Terminate when
  // the program was asked to end (SIGTERM, SIGHUP), Break when the user
  // broke off while the screen could not be shown.
  virtual Wake wait_for_input(const Screen& screen) = 0;
  // Throws away every key typed so far.
  virtual void discard_typeahead() = 0;
  // Reads what input has come, without waiting, and takes the oldest
  // Ctrl-C or Ctrl-Break among the waiting keys, with those right behind
  // it (a key held down, pressed twice). On a terminal the keys typed
  // before it go too; every other key stays waiting, in order. True when
  // there was one.
  virtual bool take_break() = 0;
  // Shows the screen and idles for the given time.
  virtual void pause(const Screen& screen, int milliseconds) = 0;
  virtual void beep() = 0;
  // True when standard input and standard output are both the terminal.
  virtual bool is_interactive() const = 0;
  // The signal that asked the program to end, 0 if none.
  virtual int termination_signal() const = 0;
  // Final output: the last screen stays visible; the terminal is given
  // back. Safe to call twice.
  virtual void finish(const Screen& screen) = 0;
  // Ends the process with the status, or dies of the signal when it is not
  // 0. Everything is closed and given back before this is called.
  [[noreturn]] virtual void end_process(int status, int signal) = 0;
};

}  // namespace console
