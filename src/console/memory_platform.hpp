#pragma once
// An in-memory console for tests and fuzzing: scripted keys in, the 80x25
// screen model and a record of what happened out.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "console/platform.hpp"

namespace console {

class MemoryPlatform : public Platform {
 public:
  // Queues keys as if typed.
  void type(const KeyEvent& key) { keys_.push_back(key); }
  // Queues each byte as one character key.
  void type_text(std::string_view text);
  // Queues an extended key.
  void type_extended(std::uint8_t scan) { keys_.push_back(KeyEvent::extended(scan)); }

  std::optional<KeyEvent> take_key() override;
  Wake wait_for_input(const Screen& screen) override;
  void discard_typeahead() override;
  void pause(const Screen& screen, int milliseconds) override;
  void beep() override { ++beeps; }
  bool is_interactive() const override { return interactive; }
  int termination_signal() const override { return 0; }
  void finish(const Screen& screen) override;
  void line_ended(std::string_view cells) override { transcript.emplace_back(cells); }

  bool interactive = true;
  int beeps = 0;
  int waits = 0;
  int discarded = 0;
  bool finished = false;
  std::vector<std::string> transcript;
  // Called on every wait with nothing queued; may queue more keys.
  std::function<void()> on_idle;
  // Keys that arrive during the farewell pause (then discarded).
  std::vector<KeyEvent> typed_during_pause;

 private:
  std::deque<KeyEvent> keys_;
};

}  // namespace console
