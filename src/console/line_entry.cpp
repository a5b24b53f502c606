#include "console/line_entry.hpp"

namespace console {

std::string read_line(Console& console, std::string_view prompt) {
  Screen& screen = console.screen();
  screen.write_raw(prompt);
  std::string line;
  for (;;) {
    KeyEvent key{};
    for (;;) {
      if (auto next = console.platform().take_key()) {
        key = *next;
        break;
      }
      if (console.platform().wait_for_input(screen) != Platform::Wake::Input) console.raise(62);
    }
    if (key.kind == KeyEvent::Kind::Break || (key.kind == KeyEvent::Kind::Char && key.code == 3)) {
      screen.write_raw("*Break*");
      console.abort_run();
    }
    if (key.kind == KeyEvent::Kind::Char && key.code == 13) break;
    if (key.kind == KeyEvent::Kind::Char && key.code >= 32 && line.size() < kMaxLineLength) {
      line += static_cast<char>(key.code);
      screen.write_raw(std::string(1, static_cast<char>(key.code)));
    }
  }
  screen.end_line();
  return line;
}

}  // namespace console
