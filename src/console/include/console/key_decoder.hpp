#pragma once
// Terminal input bytes to PC keystrokes: a pure translation, fed in chunks.

#include <string>
#include <string_view>
#include <vector>

#include "console/keys.hpp"

namespace console {

// Decodes what a terminal sends for its keys (xterm, tmux, screen and the
// Linux console): UTF-8 characters become CP437 codes, control bytes their
// PC codes, escape sequences the PC's extended keys. Characters CP437 lacks,
// extended keys the PC has no keystroke for and unknown escape sequences are
// dropped whole; nothing is ever typed as stray characters. Text between
// the bracketed-paste marks "ESC [ 200 ~" and "ESC [ 201 ~" comes as pasted
// characters, which no escape, control byte or newline in it turns into a
// key.
class KeyDecoder {
 public:
  // Decodes as much as it can; an unfinished sequence waits for more bytes.
  void feed(std::string_view bytes, std::vector<KeyEvent>& out);
  // No byte came in time: what waits is taken as it stands (a lone ESC is
  // the Esc key, ESC and a letter Alt with it, a cut-off sequence nothing).
  void flush(std::vector<KeyEvent>& out);
  // True while bytes of an unfinished sequence wait.
  bool pending() const { return !buffer_.empty(); }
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
  std::size_t decode_sequence(bool final, std::vector<KeyEvent>& out);
  std::size_t decode_linux_function_key(bool final, std::vector<KeyEvent>& out) const;
  // Inside a bracketed paste: characters as text, up to "ESC [ 201 ~".
  std::size_t decode_pasted(bool final, std::vector<KeyEvent>& out);

  struct SequenceScan {
    enum class State : std::uint8_t { Complete, Unfinished, TooLong, Broken };
    State state;
    std::size_t params_end;  // behind the parameter bytes
    std::size_t end;         // the final byte, or where the scan stopped
  };
  SequenceScan scan_sequence() const;

  std::string buffer_;
  bool pasting_ = false;
  enum class Discard : std::uint8_t { None, Parameters, Intermediates };
  Discard discard_ = Discard::None;
};

// Decodes a complete chunk at once, as if the keys had come with pauses.
std::vector<KeyEvent> decode_keys(std::string_view bytes);

}  // namespace console
