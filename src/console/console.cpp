// SPDX-License-Identifier: MIT
#include "console/console.hpp"

#include <cstdlib>

#include "base/raise.hpp"

namespace console {

namespace {
// Turns platform key events into keystrokes for the program and carries out its ending. The
// reading methods go through take_key, which first honours a termination signal, and sleep in
// wait_for_input when no key is there. The ways out meet in end, which closes held outputs,
// finishes the screen and then ends the process.
constexpr int kFarewellPauseMs = 300;
}

Console::Console(Platform& platform, LineObserver* transcript) : platform_(platform) {
  screen_.set_observer(transcript);
}

std::optional<KeyEvent> Console::take_key(Paste paste) {
  end_if_asked();
  for (;;) {
    auto key = platform_.take_key();
    // Pasted keys are dropped here unless the caller takes them.
    if (!key || !key->pasted || paste == Paste::Taken) return key;
  }
}

std::string Console::poll_key() {
  for (;;) {
    const auto key = take_key();
    if (!key) return {};
    if (key->kind == KeyEvent::Kind::Break) continue;
    // The unknown key is used up, yet the answer is the same as for no key, so wait_keystroke goes
    // on waiting.
    if (key->kind == KeyEvent::Kind::Extended && !is_known_scan_code(key->code)) return {};
    return keystroke_text(*key);
  }
}

bool Console::take_break() { return platform_.take_break(); }

// Only the end of input gives nullopt; a break ends the program from here, and next_key turns
// nullopt into a normal end.
std::optional<KeyEvent> Console::next_key_or_end(Paste paste) {
  for (;;) {
    if (auto key = take_key(paste)) return key;
    switch (platform_.wait_for_input(screen_)) {
      case Platform::Wake::Input: break;
      case Platform::Wake::EndOfInput: return std::nullopt;
      case Platform::Wake::Terminate: end_if_asked(); break;
      case Platform::Wake::Break: break_off();
    }
  }
}

KeyEvent Console::next_key(Paste paste) {
  if (auto key = next_key_or_end(paste)) return *key;
  terminate();
}

std::string Console::wait_keystroke() {
  for (;;) {
    std::string key = poll_key();
    if (!key.empty()) return key;
    // Sleeps in the kernel until a key may be there.
    switch (platform_.wait_for_input(screen_)) {
      case Platform::Wake::EndOfInput: terminate();
      case Platform::Wake::Break: break_off();
      case Platform::Wake::Input:
      // A termination request needs no case of its own: the next poll_key reaches end_if_asked.
      case Platform::Wake::Terminate: break;
    }
  }
}

std::string Console::read_chars(int count) {
  if (count < 0) base::raise_error(base::ErrorCode::IllegalFunctionCall);
  std::string text;
  while (static_cast<int>(text.size()) < count) {
    const KeyEvent key = next_key();
    // Extended keys and Ctrl-Break count as one character of code 0.
    text += key.kind == KeyEvent::Kind::Char ? static_cast<char>(key.code) : '\0';
  }
  return text;
}

void Console::end_if_asked() {
  if (const int signal = platform_.termination_signal(); signal != 0) end(0, signal);
}

void Console::close_held_output() {
  // Each output is closed once, even when closing one ends in a request to end.
  std::vector<base::HeldOutput*> held;
  // The list is emptied before the first close, so a nested call to end finds nothing left to
  // close.
  held.swap(held_);
  for (base::HeldOutput* output : held) output->close_at_end();
}

void Console::end(int status, int signal) {
  close_held_output();
  platform_.finish(screen_);
  platform_.end_process(status, signal);
  std::abort();  // a platform whose end returned
}

void Console::terminate() { end(0, 0); }

void Console::break_off() {
  platform_.discard_typeahead();
  screen_.write_raw("*Break*");
  end(0, 0);
}

// Held outputs are closed before the wait for a key, so they do not depend on the user answering.
void Console::abort_run() {
  close_held_output();
  if (platform_.is_interactive()) {
    end_line();
    write_text("Hit any key to return to system");
    platform_.pause(screen_, kFarewellPauseMs);
    // Keys typed before or during the pause must not dismiss the message unread.
    platform_.discard_typeahead();
    while (!take_key()) {
      // On a Terminate wake the loop returns to take_key, which ends the program with the signal.
      const Platform::Wake wake = platform_.wait_for_input(screen_);
      if (wake == Platform::Wake::EndOfInput || wake == Platform::Wake::Break) break;
    }
    end_line();
  }
  end(0, 0);
}

}  // namespace console
