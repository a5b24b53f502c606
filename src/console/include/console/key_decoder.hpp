// SPDX-License-Identifier: MIT
#pragma once
// Terminal input bytes to PC keystrokes: a pure translation, fed in chunks.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.hpp"

namespace console {

// Decodes what a terminal sends for its keys (xterm, tmux, screen and the
// Linux console): UTF-8 characters become CP437 codes, control bytes their
// PC codes, escape sequences the PC's extended keys. Characters CP437 lacks,
// extended keys the PC has no keystroke for and unknown escape sequences are
// dropped whole; nothing is ever typed as stray characters. Once the
// program has turned bracketed paste on, text between the marks
// "ESC [ 200 ~" and "ESC [ 201 ~" comes as pasted characters, which no
// escape, control byte or newline in it turns into a key; a paste also ends
// after kLongestPaste bytes, or when the terminal calls end_paste() after a
// second with no bytes, so that one cut short cannot freeze the keys.
class KeyDecoder {
 public:
  enum class PasteMarks : std::uint8_t { Off, On };
  static constexpr std::size_t kLongestPaste = std::size_t{64} * 1024;
  explicit KeyDecoder(PasteMarks marks = PasteMarks::Off) : paste_marks_(marks) {}
  // Whether the start mark begins a paste: only where the terminal was told
  // to bracket pasted text.
  void set_paste_marks(PasteMarks marks) { paste_marks_ = marks; }
  // Decodes as much as it can; an unfinished sequence waits for more bytes.
  void feed(std::string_view bytes, std::vector<KeyEvent>& out);
  // No byte came in time: what waits is taken as it stands (a lone ESC is
  // the Esc key, ESC and a letter Alt with it, a cut-off sequence nothing).
  void flush(std::vector<KeyEvent>& out);
  // True while bytes of an unfinished sequence wait.
  bool pending() const { return !buffer_.empty(); }
  // True inside a paste, until its end mark.
  bool pasting() const { return pasting_; }
  // The paste ends here, its end mark or not: the keys that follow act.
  void end_paste() { pasting_ = false; }
  // Forgets what waits and any paste under way, as when the keys typed
  // ahead are thrown away.
  void reset();

 private:
  // Each decoding step takes one key, or bytes that give none, from the
  // front of buffer_ and returns how many bytes it took; kUnfinished when
  // the front is a sequence still to be completed. With `final` nothing is
  // left unfinished.
  static constexpr std::size_t kUnfinished = 0;
  std::size_t decode_one(bool final, std::vector<KeyEvent>& out);
  // The steps of decode_one, by the first bytes: a UTF-8 character, an
  // ESC, a CSI or SS3 sequence, the Linux console's function keys.
  std::size_t decode_utf8(bool final, std::vector<KeyEvent>& out) const;
  std::size_t decode_escape(bool final, std::vector<KeyEvent>& out);
  static constexpr std::size_t kNotAnAnswer = static_cast<std::size_t>(-1);
  std::size_t decode_terminal_answer(bool final) const;
  std::size_t decode_sequence(bool final, std::vector<KeyEvent>& out);
  std::size_t decode_linux_function_key(bool final, std::vector<KeyEvent>& out) const;
  // Inside a bracketed paste: characters as text, up to "ESC [ 201 ~" or
  // the longest paste.
  std::size_t decode_pasted(bool final, std::vector<KeyEvent>& out);
  std::size_t decode_pasted_text(bool final, std::vector<KeyEvent>& out);

  struct SequenceScan {
    enum class State : std::uint8_t { Complete, Unfinished, TooLong, Broken };
    State state;
    std::size_t params_end;  // behind the parameter bytes
    std::size_t end;         // the final byte, or where the scan stopped
  };
  SequenceScan scan_sequence() const;

  std::string buffer_;
  PasteMarks paste_marks_;
  bool pasting_ = false;
  std::size_t pasted_bytes_ = 0;
  enum class Discard : std::uint8_t { None, Parameters, Intermediates };
  Discard discard_ = Discard::None;
};

// Decodes a complete chunk at once, as if the keys had come with pauses.
std::vector<KeyEvent> decode_keys(std::string_view bytes, KeyDecoder::PasteMarks marks = KeyDecoder::PasteMarks::Off);

}  // namespace console
