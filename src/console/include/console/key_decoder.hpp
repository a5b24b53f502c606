// SPDX-License-Identifier: MIT
#pragma once
// Terminal input bytes to PC keystrokes: a pure translation, fed in chunks.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/locale_characters.hpp"
#include "console/keys.hpp"

namespace console {

// What a terminal said in answer to a query of the program's: dropped from
// the keys whatever it says, and handed to whoever asked.
struct TerminalAnswer {
  enum class Kind : std::uint8_t {
    CursorStyle,       // DECRQSS of DECSCUSR: "ESC P 1 $ r 2 SP q ST"
    CursorColour,      // "ESC ] 12 ; rgb:... BEL" (or ST)
    DeviceAttributes,  // primary device attributes, "ESC [ ? 1 ; 2 c"
    Other,             // any other answer, or one whose value is not plain
  };
  Kind kind = Kind::Other;
  // The style's number ("2"), or the colour ("rgb:ffff/0000/0000"); "" when
  // the terminal said it does not know the setting.
  std::string value;
  friend bool operator==(const TerminalAnswer&, const TerminalAnswer&) = default;
};

// What the bytes of one whole answer say ("ESC P ... ST", "ESC ] ... BEL"
// or "ESC [ ? ... c"). Only values made of digits, letters and ":/#." are
// taken: they are text from outside, and go back out to the terminal.
TerminalAnswer read_terminal_answer(std::string_view sequence);

// Decodes what a terminal sends for its keys (xterm, tmux, screen and the
// Linux console): characters (UTF-8, or the locale's) become CP437 codes, control bytes their
// PC codes, escape sequences the PC's extended keys. Characters CP437 lacks,
// extended keys the PC has no keystroke for and unknown escape sequences are
// dropped whole; nothing is ever typed as stray characters, and the
// terminal's answers to queries are no keys either (take_answers() has
// them). Once the program has turned bracketed paste on, text between the
// marks "ESC [ 200 ~" and "ESC [ 201 ~" comes as pasted characters, which
// no escape, control byte or newline in it turns into a key, however the
// paste is cut and however long the gaps between its pieces. Past
// kLongestPaste bytes the rest of a paste, up to its end mark, is dropped;
// a paste whose end mark never comes ends after kPasteSilence with no byte,
// so that one cut short cannot freeze the keys.
class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;
  enum class PasteMarks : std::uint8_t { Off, On };
  static constexpr std::size_t kLongestPaste = std::size_t{64} * 1024;
  // A lone ESC is the Esc key when nothing follows it within this time.
  static constexpr std::chrono::milliseconds kEscapeTimeout{50};
  // A paste with no byte for this long is over, end mark or not.
  static constexpr std::chrono::milliseconds kPasteSilence{1000};
  explicit KeyDecoder(PasteMarks marks = PasteMarks::Off) : paste_marks_(marks) {}
  // Whether the start mark begins a paste: only where the terminal was told
  // to bracket pasted text.
  void set_paste_marks(PasteMarks marks) { paste_marks_ = marks; }
  // The characters of the terminal: those of the user's locale; without
  // them, UTF-8.
  void set_characters(base::LocaleCharacters* characters) { characters_ = characters; }
  // Decodes as much as it can of bytes that came at `now`; an unfinished
  // sequence waits for more bytes.
  void feed(std::string_view bytes, std::vector<KeyEvent>& out, Clock::time_point now = {});
  // No byte came from the last one up to `now`. Outside a paste, an
  // unfinished sequence older than kEscapeTimeout is taken as it stands (a
  // lone ESC is the Esc key, ESC and a letter Alt with it, a cut-off
  // sequence nothing); a paste older than kPasteSilence ends, and what waits
  // of it (the start of an end mark) is dropped. Earlier, nothing happens:
  // the time since the last byte counts, not how often the input was found
  // empty.
  void silence(Clock::time_point now, std::vector<KeyEvent>& out);
  // When silence() will next have something to do, or nothing while no
  // sequence and no paste is under way.
  std::optional<Clock::time_point> deadline() const;
  // The end of the input: whatever waits is taken as it stands, and a paste
  // ends (what waits of it is dropped).
  void flush(std::vector<KeyEvent>& out);
  // True while bytes of an unfinished sequence wait.
  bool pending() const { return !buffer_.empty(); }
  // True inside a paste, until its end mark or its silence.
  bool pasting() const { return pasting_; }
  // The terminal's answers decoded so far, oldest first; each is given once.
  std::vector<TerminalAnswer> take_answers() { return std::exchange(answers_, {}); }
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
  void decode_buffer(std::vector<KeyEvent>& out);
  // The steps of decode_one, by the first bytes: a UTF-8 character, an
  // ESC, a CSI or SS3 sequence, the Linux console's function keys.
  std::size_t decode_character(bool final, std::vector<KeyEvent>& out) const;
  std::size_t decode_escape(bool final, std::vector<KeyEvent>& out);
  static constexpr std::size_t kNotAnAnswer = static_cast<std::size_t>(-1);
  std::size_t decode_terminal_answer(bool final);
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
  std::vector<TerminalAnswer> answers_;
  base::LocaleCharacters* characters_ = nullptr;
  Clock::time_point last_byte_{};
  PasteMarks paste_marks_;
  bool pasting_ = false;
  std::size_t pasted_bytes_ = 0;
  enum class Discard : std::uint8_t { None, Parameters, Intermediates };
  Discard discard_ = Discard::None;
};

// Decodes a complete chunk at once, as if the keys had come with pauses.
std::vector<KeyEvent> decode_keys(std::string_view bytes, KeyDecoder::PasteMarks marks = KeyDecoder::PasteMarks::Off);

}  // namespace console
