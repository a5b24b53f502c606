#include "console/console.hpp"

#include <stdexcept>

namespace console {

namespace {
constexpr int kFarewellPauseMs = 300;
}

Console::Console(Platform& platform) : platform_(platform) { screen_.set_observer(&platform_); }

std::string Console::poll_key() {
  for (;;) {
    const auto key = platform_.take_key();
    if (!key) return {};
    if (key->kind == KeyEvent::Kind::Break) continue;
    if (key->kind == KeyEvent::Kind::Extended && !is_known_scan_code(key->code)) return {};
    return keystroke_text(*key);
  }
}

void Console::wait_for_key() {
  if (!wait_for_key_or_end()) terminate();
}

bool Console::wait_for_key_or_end() {
  switch (platform_.wait_for_input(screen_)) {
    case Platform::Wake::Input: return true;
    case Platform::Wake::EndOfInput: return false;
    case Platform::Wake::Terminate: break;
  }
  end_if_asked();
  return true;
}

void Console::end_if_asked() {
  if (platform_.termination_signal() == 0) return;
  close_streams();
  platform_.finish(screen_);
  throw ProgramExit{0, platform_.termination_signal()};
}

KeyEvent Console::next_key() {
  for (;;) {
    if (auto key = platform_.take_key()) return *key;
    wait_for_key();
  }
}

std::string Console::read_chars(int count) {
  if (count < 0) raise(5);
  std::string text;
  while (static_cast<int>(text.size()) < count) {
    const KeyEvent key = next_key();
    text += key.kind == KeyEvent::Kind::Char ? static_cast<char>(key.code) : '\0';
  }
  return text;
}

void Console::close_streams() {
  if (close_streams_) close_streams_();
}

void Console::end(int status) {
  close_streams();
  platform_.finish(screen_);
  throw ProgramExit{status, 0};
}

void Console::terminate() { end(0); }

void Console::abort_run() {
  close_streams();
  if (platform_.is_interactive()) {
    end_line();
    write_text("Hit any key to return to system");
    platform_.pause(screen_, kFarewellPauseMs);
    platform_.discard_typeahead();
    for (;;) {
      if (platform_.take_key()) break;
      if (platform_.wait_for_input(screen_) != Platform::Wake::Input) break;
    }
    end_line();
  }
  end(0);
}

void Console::raise(int code) {
  if (raise_ != nullptr) raise_(code);
  throw std::logic_error("error raised before the error trap was wired");
}

}  // namespace console
