// SPDX-License-Identifier: MIT
#include "console/keys.hpp"

#include <algorithm>

#include "base/cp437.hpp"

namespace console {

// Sorts scan codes, turns Unicode characters into key events and events into strings, and trims
// queues of waiting keys. The line editor beeps for an otherwise unhandled code that passes either
// scan code test and silently drops the rest. The terminal cuts its queue to length before looking
// for a break, which the cut spares.
bool is_known_scan_code(std::uint8_t s) {
  const bool letter_rows =
      (s >= scan::kAltQ && s <= 25) || (s >= scan::kAltA && s <= 38) || (s >= scan::kAltZ && s <= 50);
  const bool plain_function_keys = s >= scan::kF1 && s <= scan::kF10;
  const bool editing_keys = s == scan::kHome || s == scan::kUp || s == scan::kPgUp || s == scan::kLeft ||
                            s == scan::kRight || (s >= scan::kEnd && s <= scan::kDel);
  // Shift, Ctrl and Alt with F1-F10, Ctrl-PrtSc, the Ctrl editing keys, the
  // Alt digits, F11 and F12 in all their forms: one run of codes.
  const bool modified_keys = s >= scan::kShiftF1 && s <= 140;
  return s == scan::kCtrl2 || s == scan::kShiftTab || letter_rows || plain_function_keys || editing_keys ||
         modified_keys;
}

bool is_modified_cursor_key(std::uint8_t s) {
  return s == scan::kCtrlUp || (s >= scan::kCtrlDown && s <= scan::kCtrlDel) ||
         (s >= scan::kAltHome && s <= scan::kAltDel);
}

std::optional<KeyEvent> key_of_character(char32_t cp) {
  const auto code = base::cp437::from_unicode(cp);
  if (!code || is_reserved_code(*code)) return std::nullopt;
  // These codes arrived as characters, so glyph() keeps them apart from the control keys sharing
  // their numbers.
  const bool control_code = *code < 0x20 || *code == code::kDelete;
  return control_code ? KeyEvent::glyph(*code) : KeyEvent::character(*code);
}

// Length tells the forms apart: a Char with code 0 is a single NUL, any other kind a NUL plus its
// code.
std::string keystroke_text(const KeyEvent& key) {
  if (key.kind == KeyEvent::Kind::Char) return std::string(1, static_cast<char>(key.code));
  return std::string{'\0', static_cast<char>(key.code)};
}

// Takes only the first run of breaks: from a, Break, Break, b, Break it leaves b, Break, with a in
// front unless drop_before is set.
bool take_break(std::deque<KeyEvent>& keys, bool drop_before) {
  const auto first = std::find_if(keys.begin(), keys.end(), [](const KeyEvent& key) { return key.is_break(); });
  if (first == keys.end()) return false;
  const auto after = std::find_if(first, keys.end(), [](const KeyEvent& key) { return !key.is_break(); });
  keys.erase(drop_before ? keys.begin() : first, after);
  return true;
}

// Breaks past the limit stay, so the queue may remain longer than held: with 2, a b c Break d
// becomes a b Break.
void hold_at_most(std::deque<KeyEvent>& keys, std::size_t held) {
  if (keys.size() <= held) return;
  const auto beyond = keys.begin() + static_cast<std::ptrdiff_t>(held);
  keys.erase(std::remove_if(beyond, keys.end(), [](const KeyEvent& key) { return !key.is_break(); }), keys.end());
}

}  // namespace console
