// SPDX-License-Identifier: MIT
// Arbitrary keystroke sequences into the line editor on the in-memory
// screen. After every key: the line holds at most 255 characters, the
// cursor stays inside it, and the screen shows the line as it is.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "check.hpp"
#include "console/console.hpp"
#include "console/line_entry.hpp"
#include "support/memory_platform.hpp"

namespace {

console::KeyEvent key_from(std::uint8_t kind, std::uint8_t code) {
  switch (kind % 5) {
    case 0: return console::KeyEvent::character(code);
    case 1: return console::KeyEvent::extended(code);
    case 2: return console::KeyEvent::character(code % 32);  // control keys more often
    case 3: return console::KeyEvent::pasted_character(code, (kind & 0x80) != 0 && code < 32);  // pasted text
    default: return console::KeyEvent::character(static_cast<std::uint8_t>('a' + code % 26));
  }
}

// Pasted text never ends an entry, whatever it holds.
bool ends_entry(const console::KeyEvent& key) {
  return !key.pasted && (key.kind == console::KeyEvent::Kind::Break ||
                         (key.kind == console::KeyEvent::Kind::Char && (key.code == 13 || key.code == 3)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  testing_support::MemoryPlatform platform;
  platform.interactive = false;
  console::Console console(platform);
  console::Screen& screen = console.screen();
  screen.move_cursor(data[0] % console::kTextLines + 1, data[1] % console::kColumns + 1);

  console::LineEditor editor(console);
  for (std::size_t at = 2; at + 1 < size; at += 2) {
    const console::KeyEvent key = key_from(data[at], data[at + 1]);
    if (ends_entry(key)) continue;  // Enter, Ctrl-C and Ctrl-Break end the run: tested elsewhere
    editor.handle(key);

    const std::string& line = editor.line();
    check(line.size() <= static_cast<std::size_t>(console::kMaxLineLength), "line longer than 255");
    check(editor.position() <= line.size(), "cursor outside the line");
    check(editor.start_line() >= 1, "entry scrolled off the top");
    // The cells from the entry's start hold the line, and a blank after it.
    const int offset0 = editor.start_column() - 1;
    for (std::size_t i = 0; i <= line.size(); ++i) {
      const int offset = offset0 + static_cast<int>(i);
      const int row = editor.start_line() + offset / console::kColumns;
      if (row > console::kTextLines) {
        check(i == line.size(), "line runs below the screen");
        break;
      }
      const auto cell = screen.cell(row, offset % console::kColumns + 1);
      const auto want = i < line.size() ? static_cast<std::uint8_t>(line[i]) : std::uint8_t{' '};
      check(cell == want, "screen differs from the line");
    }
    const int cursor_offset = offset0 + static_cast<int>(editor.position());
    // Behind a line that just filled a screen row the cursor stays in column
    // 81 of that row, as the screen's cursor does.
    const bool behind_full_row =
        editor.position() > 0 && editor.position() == line.size() && cursor_offset % console::kColumns == 0;
    const int want_line = editor.start_line() + (cursor_offset - (behind_full_row ? 1 : 0)) / console::kColumns;
    const int want_column = behind_full_row ? console::kColumns + 1 : cursor_offset % console::kColumns + 1;
    check(screen.cursor_line() == want_line, "cursor line");
    check(screen.cursor_column() == want_column, "cursor column");
  }
  const std::string line = editor.finish();
  check(line.size() <= static_cast<std::size_t>(console::kMaxLineLength), "returned line too long");
  return 0;
}
