// SPDX-License-Identifier: MIT
#include "support/memory_platform.hpp"

namespace testing_support {

using console::KeyEvent;

void MemoryPlatform::type_text(std::string_view text) {
  // The cast keeps high bytes positive where char is signed: byte 0xE9 becomes 233, not -23.
  for (char c : text) keys_.push_back(KeyEvent::character(static_cast<std::uint8_t>(c)));
}

std::optional<KeyEvent> MemoryPlatform::take_key() {
  if (keys_.empty()) return std::nullopt;
  KeyEvent key = keys_.front();
  keys_.pop_front();
  return key;
}

console::Platform::Wake MemoryPlatform::wait_for_input(const console::Screen&) {
  ++waits;
  // Runs before both checks below, so a key it queues turns this wait into Input, and a signal it
  // sets into Terminate.
  if (keys_.empty() && on_idle) on_idle();
  // A request to end wins even while keys are still queued.
  if (asked_to_end != 0) return Wake::Terminate;
  return keys_.empty() ? Wake::EndOfInput : Wake::Input;
}

void MemoryPlatform::discard_typeahead() {
  // Counted before the clear empties the queue; the total adds up over calls.
  discarded += static_cast<int>(keys_.size());
  keys_.clear();
}

bool MemoryPlatform::take_break() { return console::take_break(keys_, interactive); }

void MemoryPlatform::pause(const console::Screen&, int) {
  for (const auto& key : typed_during_pause) keys_.push_front(key);
  // Emptied so that a second pause does not queue the same keys again.
  typed_during_pause.clear();
}

void MemoryPlatform::finish(const console::Screen&) { finished = true; }

}  // namespace testing_support
