// SPDX-License-Identifier: MIT
#pragma once
// An in-memory console for tests and fuzzing: scripted keys in, the 80x25
// screen model and a record of what happened out.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/platform.hpp"
#include "console/screen.hpp"

namespace testing_support {

// How the in-memory program ends: thrown where the real one ends its
// process, after everything was closed and given back.
struct ProgramExit {
  int status = 0;
  int signal = 0;
};

// How the body ended the program, or nothing when it returned.
template <class Body>
std::optional<ProgramExit> exit_of(Body&& body) {
  try {
    body();
  } catch (const ProgramExit& end) {
    return end;
  }
  return std::nullopt;
}

// Every ended screen line, as the transcript of redirected output gets it.
class RecordedLines : public console::LineObserver {
 public:
  void line_ended(std::string_view cells) override { lines.emplace_back(cells); }
  std::vector<std::string> lines;
};

class MemoryPlatform : public console::Platform {
 public:
  // Queues keys as if typed.
  void type(const console::KeyEvent& key) { keys_.push_back(key); }
  // Queues each byte as one character key.
  void type_text(std::string_view text);
  // Queues an extended key.
  void type_extended(std::uint8_t scan) { keys_.push_back(console::KeyEvent::extended(scan)); }

  std::optional<console::KeyEvent> take_key() override;
  Wake wait_for_input(const console::Screen& screen) override;
  void discard_typeahead() override;
  bool take_break() override;
  void pause(const console::Screen& screen, int milliseconds) override;
  void beep() override { ++beeps; }
  bool is_interactive() const override { return interactive; }
  int termination_signal() const override { return asked_to_end; }
  void finish(const console::Screen& screen) override;
  [[noreturn]] void end_process(int status, int signal) override { throw ProgramExit{status, signal}; }

  bool interactive = true;
  int asked_to_end = 0;  // a signal that asked the program to end
  int beeps = 0;
  int waits = 0;
  int discarded = 0;
  bool finished = false;
  // The screen's ended lines, once a console is built with it.
  RecordedLines transcript;
  // Called on every wait with nothing queued; may queue more keys.
  std::function<void()> on_idle;
  // Keys that arrive during the farewell pause (then discarded).
  std::vector<console::KeyEvent> typed_during_pause;

 private:
  std::deque<console::KeyEvent> keys_;
};

}  // namespace testing_support
