// SPDX-License-Identifier: MIT
#pragma once
// PC keystrokes as the keyboard delivers them.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace console {

// The code that Ctrl gives with a letter or one of "@[\]^_": Ctrl-M is 13.
constexpr std::uint8_t ctrl(char key) { return static_cast<std::uint8_t>(key & 0x1F); }

// One key from the keyboard buffer: a character key with its CP437 code,
// an extended key with its PC scan code, or Ctrl-Break.
struct KeyEvent {
  enum class Kind : std::uint8_t { Char, Extended, Break };
  Kind kind = Kind::Char;
  std::uint8_t code = 0;
  // A character that came as text, such as a pasted glyph of a control
  // code: it is typed as that character and never acts as a control key.
  bool literal = false;
  // A character of pasted text (bracketed paste): a line entry types it,
  // and nothing else takes it for a key.
  bool pasted = false;

  static constexpr KeyEvent character(std::uint8_t c) { return {Kind::Char, c, false, false}; }
  static constexpr KeyEvent glyph(std::uint8_t c) { return {Kind::Char, c, true, false}; }
  static constexpr KeyEvent pasted_character(std::uint8_t c, bool literal) { return {Kind::Char, c, literal, true}; }
  static constexpr KeyEvent extended(std::uint8_t scan) { return {Kind::Extended, scan, false, false}; }
  static constexpr KeyEvent brk() { return {Kind::Break, 0, false, false}; }
  // Ctrl-C or Ctrl-Break, as a key and not as pasted text.
  constexpr bool is_break() const {
    return kind == Kind::Break || (kind == Kind::Char && code == ctrl('C') && !literal && !pasted);
  }
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Control keys by the names the PC gives them.
namespace code {
inline constexpr std::uint8_t kBreak = ctrl('C');      // Ctrl-C
inline constexpr std::uint8_t kBackspace = ctrl('H');  // 8
inline constexpr std::uint8_t kTab = ctrl('I');        // 9
inline constexpr std::uint8_t kLineFeed = ctrl('J');   // 10, Ctrl-Enter
inline constexpr std::uint8_t kEnter = ctrl('M');      // 13
inline constexpr std::uint8_t kCtrlZ = ctrl('Z');      // 26, the DOS end-of-file mark
inline constexpr std::uint8_t kEsc = ctrl('[');        // 27
inline constexpr std::uint8_t kDelete = 0x7F;          // what most terminals send for Backspace
}  // namespace code

// Codes the PC's keyboard handling keeps for its own use: a key that gives
// one as a character types nothing. 253 always; 224 and 240 because the
// keyboard is read through the enhanced keyboard's functions, where they
// mark the grey cursor and editing keys.
inline constexpr std::uint8_t kKeptByTheKeyboard = 253;
inline constexpr std::uint8_t kEnhancedKeyMark = 224;
inline constexpr std::uint8_t kEnhancedKeyMarkHigh = 240;
constexpr bool is_reserved_code(std::uint8_t c) {
  return c == kKeptByTheKeyboard || c == kEnhancedKeyMark || c == kEnhancedKeyMarkHigh;
}

// Standard PC scan codes of the extended keys the program knows.
namespace scan {
inline constexpr std::uint8_t kCtrl2 = 3, kShiftTab = 15;
inline constexpr std::uint8_t kAltQ = 16, kAltA = 30, kAltZ = 44;  // the three letter rows
inline constexpr std::uint8_t kF1 = 59, kF10 = 68, kF11 = 133, kF12 = 134;
inline constexpr std::uint8_t kShiftF1 = 84, kCtrlF1 = 94, kAltF1 = 104;
inline constexpr std::uint8_t kShiftF11 = 135, kCtrlF11 = 137, kAltF11 = 139;
inline constexpr std::uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77;
inline constexpr std::uint8_t kEnd = 79, kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
inline constexpr std::uint8_t kCtrlPrtSc = 114, kCtrlLeft = 115, kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117, kCtrlPgDn = 118, kCtrlHome = 119;
inline constexpr std::uint8_t kAlt1 = 120, kAlt0 = 129, kAltMinus = 130, kAltEquals = 131, kCtrlPgUp = 132;
// The enhanced keyboard's cursor keys with Ctrl and Alt.
inline constexpr std::uint8_t kCtrlUp = 141, kCtrlDown = 145, kCtrlIns = 146, kCtrlDel = 147;
inline constexpr std::uint8_t kAltHome = 151, kAltUp = 152, kAltPgUp = 153, kAltLeft = 155, kAltRight = 157;
inline constexpr std::uint8_t kAltEnd = 159, kAltDown = 160, kAltPgDn = 161, kAltIns = 162, kAltDel = 163;
}  // namespace scan

// True for the scan codes that give a keystroke: F1-F12 alone and with
// Shift, Ctrl or Alt; Alt with a letter, a top-row digit, "-" and "=";
// the arrows and editing keys; Ctrl with Left, Right, Home, End, PgUp,
// PgDn; Shift-Tab, Ctrl-2 and Ctrl-PrtSc.
bool is_known_scan_code(std::uint8_t scan);

// True for the cursor and editing keys with Ctrl or Alt that the program
// has no keystroke for (Ctrl-Up, Alt-Left, ...): the menu ignores them and
// the line entry refuses them.
bool is_modified_cursor_key(std::uint8_t scan);

// The key that typing a character gives: its CP437 code, the glyph of a
// control code as text (a pasted heart is code 3, never Ctrl-C); nothing
// for a character CP437 lacks or a code the keyboard keeps.
std::optional<KeyEvent> key_of_character(char32_t cp);

// The keystroke text: one character, or code 0 and the scan code.
std::string keystroke_text(const KeyEvent& key);

// Takes the oldest Ctrl-C or Ctrl-Break out of the waiting keys, with those
// right behind it (a key held down, pressed twice). With `drop_before` the
// keys typed before it go too, as a terminal's own interrupt drops them;
// the keys after it stay, in order. True when there was one.
bool take_break(std::deque<KeyEvent>& keys, bool drop_before);

// Holds at most `held` waiting keys: the newest beyond them are dropped, as
// a paste past its bound is, but for Ctrl-C and Ctrl-Break, which stay
// whatever was typed before them.
void hold_at_most(std::deque<KeyEvent>& keys, std::size_t held);

}  // namespace console
