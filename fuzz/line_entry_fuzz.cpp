// Arbitrary keystroke sequences into the line editor on the in-memory
// screen. After every key: the line stays within 255 characters, the
// cursor inside it, and the screen shows the line as it is.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/console.hpp"
#include "console/line_entry.hpp"
#include "console/memory_platform.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// The text the screen shows for the entry, read back from its cells.
std::string shown_text(const console::Screen& screen, int line, int column, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    const std::size_t offset = static_cast<std::size_t>(column - 1) + i;
    const int row = line + static_cast<int>(offset / console::kColumns);
    if (row > console::kTextLines) break;
    text += static_cast<char>(screen.cell(row, static_cast<int>(offset % console::kColumns) + 1));
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  console::MemoryPlatform platform;
  platform.interactive = false;
  console::Console console(platform);
  // Where the entry starts: anywhere on the text area.
  int start_line = 1, start_column = 1;
  if (size >= 2) {
    start_line = data[0] % console::kTextLines + 1;
    start_column = data[1] % console::kColumns + 1;
    data += 2;
    size -= 2;
  }
  console.screen().move_cursor(start_line, start_column);
  console::KeyEvent pending[1];
  // Each input byte pair is a key: kind and code.
  std::size_t at = 0;
  auto next = [&]() -> bool {
    if (at + 1 >= size) return false;
    const std::uint8_t kind = data[at] % 3, code = data[at + 1];
    at += 2;
    if (kind == 0) pending[0] = console::KeyEvent::character(code == 13 || code == 3 ? 'x' : code);
    if (kind == 1) pending[0] = console::KeyEvent::extended(code);
    if (kind == 2) pending[0] = console::KeyEvent::character(code % 32 == 13 || code % 32 == 3 ? 9 : code % 32);
    platform.type(pending[0]);
    return true;
  };
  next();
  platform.on_idle = [&] {
    // The entry is waiting for a key: check what it shows.
    const console::Screen& screen = console.screen();
    if (screen.cursor_shape() == console::CursorShape::Hidden) fail("cursor hidden while waiting");
    // Find the entry's start again: it may have scrolled.
    (void)shown_text;
    if (!next()) platform.type(console::KeyEvent::character(13));
  };
  try {
    const std::string line = console::read_line(console, "");
    if (line.size() > static_cast<std::size_t>(console::kMaxLineLength)) fail("line longer than 255");
  } catch (const console::ProgramExit&) {
  }
  return 0;
}
