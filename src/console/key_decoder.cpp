// SPDX-License-Identifier: MIT
#include "console/key_decoder.hpp"

#include <array>
#include <optional>

#include "base/cp437.hpp"

namespace console {

namespace {

// Longer than any key's sequence; a terminal's device attributes (xterm's
// run to 37 bytes) fit.
constexpr std::size_t kMaxSequence = 64;
// The marks of a bracketed paste.
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

// The byte classes of an escape sequence: "ESC [", then parameter bytes,
// then intermediate bytes, then one final byte.
bool is_parameter_byte(char c) { return c >= 0x30 && c <= 0x3F; }
bool is_intermediate_byte(char c) { return c >= 0x20 && c <= 0x2F; }
bool is_final_byte(char c) { return c >= 0x40 && c <= 0x7E; }
bool is_printable_ascii(char c) { return c >= 0x20 && c <= 0x7E; }

enum Mod : unsigned { kShift = 1, kAlt = 2, kCtrl = 4 };
enum class Nav { Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del };

// F1-F10 run from one scan code each, alone and with each modifier; F11
// and F12 came later and run from codes of their own.
std::optional<std::uint8_t> function_key(int n, unsigned mods) {
  if (n < 1 || n > 12) return std::nullopt;
  std::uint8_t f1 = 0;
  std::uint8_t f11 = 0;
  switch (mods) {
    case 0: f1 = scan::kF1, f11 = scan::kF11; break;
    case kShift: f1 = scan::kShiftF1, f11 = scan::kShiftF11; break;
    case kCtrl: f1 = scan::kCtrlF1, f11 = scan::kCtrlF11; break;
    case kAlt: f1 = scan::kAltF1, f11 = scan::kAltF11; break;
    default: return std::nullopt;
  }
  return static_cast<std::uint8_t>(n <= 10 ? f1 + (n - 1) : f11 + (n - 11));
}

// The PC's scan codes of the cursor and editing keys, alone and with Ctrl
// or Alt; Shift with them is the key alone, as on a PC.
std::optional<std::uint8_t> nav_key(Nav key, unsigned mods) {
  constexpr std::array<std::uint8_t, 10> plain = {scan::kUp,  scan::kDown, scan::kLeft, scan::kRight, scan::kHome,
                                                  scan::kEnd, scan::kPgUp, scan::kPgDn, scan::kIns,   scan::kDel};
  constexpr std::array<std::uint8_t, 10> ctrl = {scan::kCtrlUp,   scan::kCtrlDown, scan::kCtrlLeft, scan::kCtrlRight,
                                                 scan::kCtrlHome, scan::kCtrlEnd,  scan::kCtrlPgUp, scan::kCtrlPgDn,
                                                 scan::kCtrlIns,  scan::kCtrlDel};
  constexpr std::array<std::uint8_t, 10> alt = {scan::kAltUp,   scan::kAltDown, scan::kAltLeft, scan::kAltRight,
                                                scan::kAltHome, scan::kAltEnd,  scan::kAltPgUp, scan::kAltPgDn,
                                                scan::kAltIns,  scan::kAltDel};
  const auto i = static_cast<std::size_t>(key);
  switch (mods & ~static_cast<unsigned>(kShift)) {
    case 0: return plain[i];
    case kCtrl: return ctrl[i];
    case kAlt: return alt[i];
    default: return std::nullopt;
  }
}

std::optional<std::uint8_t> alt_key(char c) {
  static constexpr std::string_view rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static constexpr std::uint8_t starts[] = {scan::kAltQ, scan::kAltA, scan::kAltZ};
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (int r = 0; r < 3; ++r) {
    const auto at = rows[r].find(c);
    if (at != std::string_view::npos) return static_cast<std::uint8_t>(starts[r] + at);
  }
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(scan::kAlt1 + (c - '1'));
  if (c == '0') return scan::kAlt0;
  if (c == '-') return scan::kAltMinus;
  if (c == '=') return scan::kAltEquals;
  return std::nullopt;
}

// The numbers of a parameter string "1;5"; an empty field counts as 0.
std::array<int, 4> parse_params(std::string_view params) {
  std::array<int, 4> values{};
  std::size_t field = 0;
  for (char c : params) {
    if (c == ';') {
      if (++field == values.size()) break;
    } else if (c >= '0' && c <= '9' && values[field] < 1000) {
      values[field] = values[field] * 10 + (c - '0');
    }
  }
  return values;
}

unsigned modifiers(int param) { return param > 1 ? static_cast<unsigned>(param - 1) : 0; }

// "ESC [ n ~" keys, in the numbering of xterm, rxvt and the Linux console.
std::optional<std::uint8_t> tilde_key(int n, unsigned mods) {
  switch (n) {
    case 1:
    case 7: return nav_key(Nav::Home, mods);
    case 2: return nav_key(Nav::Ins, mods);
    case 3: return nav_key(Nav::Del, mods);
    case 4:
    case 8: return nav_key(Nav::End, mods);
    case 5: return nav_key(Nav::PgUp, mods);
    case 6: return nav_key(Nav::PgDn, mods);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return function_key(n - 10, mods);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return function_key(n - 11, mods);
    case 23:
    case 24: return function_key(n - 12, mods);
    // The Linux console sends F13-F20 for Shift-F3 to Shift-F10.
    case 25:
    case 26: return mods == 0 ? function_key(n - 22, kShift) : std::nullopt;
    case 28:
    case 29: return mods == 0 ? function_key(n - 23, kShift) : std::nullopt;
    case 31:
    case 32:
    case 33:
    case 34: return mods == 0 ? function_key(n - 24, kShift) : std::nullopt;
    default: return std::nullopt;
  }
}

// Final letters shared by "ESC [" and "ESC O" sequences.
std::optional<std::uint8_t> letter_key(char final, unsigned mods) {
  switch (final) {
    case 'A': return nav_key(Nav::Up, mods);
    case 'B': return nav_key(Nav::Down, mods);
    case 'C': return nav_key(Nav::Right, mods);
    case 'D': return nav_key(Nav::Left, mods);
    case 'H': return nav_key(Nav::Home, mods);
    case 'F': return nav_key(Nav::End, mods);
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return function_key(final - 'P' + 1, mods);
    case 'Z': return mods == 0 || mods == kShift ? std::optional<std::uint8_t>(scan::kShiftTab) : std::nullopt;
    default: return std::nullopt;
  }
}

std::optional<std::uint8_t> csi_key(std::string_view params, char final) {
  if (!params.empty() && (params[0] < '0' || params[0] > ';')) return std::nullopt;  // private modes
  const auto p = parse_params(params);
  if (final == '~') return tilde_key(p[0], modifiers(p[1]));
  return letter_key(final, modifiers(p[1]));
}

void emit(std::optional<std::uint8_t> scan, std::vector<KeyEvent>& out) {
  if (scan) out.push_back(KeyEvent::extended(*scan));
}

}  // namespace

std::size_t KeyDecoder::decode_one(bool final, std::vector<KeyEvent>& out) {
  if (pasting_) return decode_pasted(final, out);
  const auto b = static_cast<unsigned char>(buffer_[0]);
  if (b == 0) {
    out.push_back(KeyEvent::extended(scan::kCtrl2));
    return 1;
  }
  if (b == code::kDelete) {
    out.push_back(KeyEvent::character(code::kBackspace));
    return 1;
  }
  if (b >= 0x80) return decode_character(final, out);
  if (b == code::kEsc) return decode_escape(final, out);
  out.push_back(KeyEvent::character(b));
  return 1;
}

std::size_t KeyDecoder::decode_character(bool final, std::vector<KeyEvent>& out) const {
  const std::string_view buf(buffer_);
  char32_t cp = 0;
  const std::size_t used =
      characters_ != nullptr ? characters_->decode(buf, cp) : base::LocaleCharacters::decode_utf8(buf, cp);
  if (used == base::LocaleCharacters::kUnfinished) return final ? 1 : kUnfinished;
  if (used == base::LocaleCharacters::kNotText) return 1;  // a stray byte: dropped
  if (const auto key = key_of_character(cp)) out.push_back(*key);
  return used;
}

std::size_t KeyDecoder::decode_pasted(bool final, std::vector<KeyEvent>& out) {
  const std::size_t before = out.size();
  const std::size_t used = decode_pasted_text(final, out);
  pasted_bytes_ += used;
  // Past the longest paste, the rest of it is still paste, up to its end
  // mark: dropped, so that the keys held stay bounded.
  if (pasted_bytes_ > kLongestPaste) out.resize(before);
  return used;
}

std::size_t KeyDecoder::decode_pasted_text(bool final, std::vector<KeyEvent>& out) {
  const std::string_view buf(buffer_);
  const auto b = static_cast<unsigned char>(buf[0]);
  if (b == code::kEsc) {
    if (buf.substr(0, kPasteEnd.size()) == kPasteEnd) {
      pasting_ = false;
      return kPasteEnd.size();
    }
    // The start of the end mark waits for the rest; any other escape in the
    // text is dropped.
    if (!final && buf.size() < kPasteEnd.size() && kPasteEnd.substr(0, buf.size()) == buf) return kUnfinished;
    return 1;
  }
  // DEL and NUL are keys (Backspace, Ctrl-2), not text.
  if (b == code::kDelete || b == 0) return 1;
  if (b < 0x80) {
    out.push_back(KeyEvent::pasted_character(b, false));
    return 1;
  }
  const std::size_t before = out.size();
  const std::size_t used = decode_character(final, out);
  for (std::size_t i = before; i < out.size(); ++i) out[i] = KeyEvent::pasted_character(out[i].code, out[i].literal);
  return used;
}

// A terminal's answer to a query: "ESC ] digits ... BEL" (or ST for BEL),
// or a DECRQSS answer "ESC P 0|1 $ ... ST". No key, dropped whole, and
// kept for take_answers(); kNotAnAnswer when the bytes are no answer (ESC ]
// is Alt with "]" then, and ESC P Alt-P).
std::size_t KeyDecoder::decode_terminal_answer(bool final) {
  constexpr std::size_t kLongestAnswer = 256;
  const std::string_view buf(buffer_);
  const bool control_string = buf[1] == 'P';
  const std::size_t head = control_string ? 4 : 3;
  if (buf.size() < head) return final ? kNotAnAnswer : kUnfinished;
  if (control_string ? (buf[2] != '0' && buf[2] != '1') || buf[3] != '$' : buf[2] < '0' || buf[2] > '9')
    return kNotAnAnswer;
  for (std::size_t i = head; i < buf.size() && i < kLongestAnswer; ++i) {
    std::size_t end = 0;
    if (buf[i] == '\x07') end = i + 1;
    if (buf[i] == '\x1b' && i + 1 < buf.size() && buf[i + 1] == '\\') end = i + 2;
    if (end != 0) {
      answers_.push_back(read_terminal_answer(buf.substr(0, end)));
      return end;
    }
  }
  if (!final && buf.size() < kLongestAnswer) return kUnfinished;
  return std::min(buf.size(), kLongestAnswer);
}

// An escape sequence, Alt with a key, or the Esc key itself.
std::size_t KeyDecoder::decode_escape(bool final, std::vector<KeyEvent>& out) {
  if (buffer_.size() < 2) {
    if (!final) return kUnfinished;
    out.push_back(KeyEvent::character(code::kEsc));
    return 1;
  }
  const char second = buffer_[1];
  if (second == '[' || second == 'O') return decode_sequence(final, out);
  if (second == ']' || second == 'P') {
    if (const std::size_t used = decode_terminal_answer(final); used != kNotAnAnswer) return used;
  }
  if (is_printable_ascii(second)) {
    emit(alt_key(second), out);
    return 2;
  }
  if (second == '\t') {  // the Linux console's Shift-Tab
    out.push_back(KeyEvent::extended(scan::kShiftTab));
    return 2;
  }
  // ESC before ESC, another control byte or a non-ASCII byte: the Esc key alone.
  out.push_back(KeyEvent::character(code::kEsc));
  return 1;
}

// The Linux console's F1-F5: "ESC [ [" and a letter A-E.
std::size_t KeyDecoder::decode_linux_function_key(bool final, std::vector<KeyEvent>& out) const {
  const std::string_view buf(buffer_);
  if (buf.size() < 4) return final ? buf.size() : kUnfinished;
  if (buf[3] >= 'A' && buf[3] <= 'E') emit(function_key(buf[3] - 'A' + 1, 0), out);
  return 4;
}

// Where the parts of the "ESC [" or "ESC O" sequence at the front of the
// buffer end: parameter bytes, then intermediate bytes, then one final
// byte.
KeyDecoder::SequenceScan KeyDecoder::scan_sequence() const {
  const std::string_view buf(buffer_);
  std::size_t i = 2;
  while (i < buf.size() && is_parameter_byte(buf[i])) ++i;
  const std::size_t params_end = i;
  while (i < buf.size() && is_intermediate_byte(buf[i])) ++i;
  if (i > kMaxSequence) return {SequenceScan::State::TooLong, params_end, i};
  if (i >= buf.size()) return {SequenceScan::State::Unfinished, params_end, i};
  if (!is_final_byte(buf[i])) return {SequenceScan::State::Broken, params_end, i};
  return {SequenceScan::State::Complete, params_end, i};
}

// "ESC [" (CSI) and "ESC O" (SS3) sequences.
std::size_t KeyDecoder::decode_sequence(bool final, std::vector<KeyEvent>& out) {
  const std::string_view buf(buffer_);
  const char introducer = buf[1];
  if (introducer == '[' && buf.size() > 2 && buf[2] == '[') return decode_linux_function_key(final, out);
  const SequenceScan scanned = scan_sequence();
  switch (scanned.state) {
    case SequenceScan::State::TooLong:
      // Too long to be a key: drop it, and whatever of it is still to come.
      if (scanned.end >= buf.size()) {
        discard_ = scanned.end > scanned.params_end ? Discard::Intermediates : Discard::Parameters;
        return scanned.end;
      }
      return is_final_byte(buf[scanned.end]) ? scanned.end + 1 : scanned.end;
    case SequenceScan::State::Unfinished:
      if (!final) return kUnfinished;
      if (buf.size() == 2 && introducer == 'O') emit(alt_key('O'), out);  // ESC O alone was Alt-O
      return buf.size();
    case SequenceScan::State::Broken: return scanned.end;  // drop it, keep the byte that broke it
    case SequenceScan::State::Complete: break;
  }
  const char last = buf[scanned.end];
  const std::string_view params = buf.substr(2, scanned.end - 2);
  if (introducer == '[' && last == '~' && params == "200") {
    // The start of a paste, where pastes are bracketed; elsewhere a
    // sequence like any unknown one.
    pasting_ = paste_marks_ == PasteMarks::On;
    pasted_bytes_ = 0;
    return scanned.end + 1;
  }
  if (introducer == '[' && last == 'c') {
    // The device attributes' answer, as read_terminal_answer reads it.
    const TerminalAnswer answer = read_terminal_answer(buf.substr(0, scanned.end + 1));
    if (answer.kind == TerminalAnswer::Kind::DeviceAttributes) {
      answers_.push_back(answer);
      return scanned.end + 1;
    }
  }
  if (introducer == '[') {
    emit(csi_key(params, last), out);
  } else {
    // Some terminals put the modifier straight after "ESC O".
    emit(letter_key(last, params.empty() ? 0 : modifiers(parse_params(params)[0])), out);
  }
  return scanned.end + 1;
}

void KeyDecoder::feed(std::string_view bytes, std::vector<KeyEvent>& out, Clock::time_point now) {
  if (!bytes.empty()) last_byte_ = now;
  // The tail of an over-long sequence: the rest of its parameters and
  // intermediates, then its final byte. Anything else ends it and counts.
  while (discard_ != Discard::None && !bytes.empty()) {
    const char b = bytes.front();
    if (is_parameter_byte(b) && discard_ == Discard::Parameters) {
      bytes.remove_prefix(1);
    } else if (is_intermediate_byte(b)) {
      discard_ = Discard::Intermediates;
      bytes.remove_prefix(1);
    } else {
      if (is_final_byte(b)) bytes.remove_prefix(1);
      discard_ = Discard::None;
    }
  }
  buffer_.append(bytes);
  decode_buffer(out);
}

void KeyDecoder::decode_buffer(std::vector<KeyEvent>& out) {
  while (!buffer_.empty()) {
    const std::size_t used = decode_one(false, out);
    if (used == kUnfinished) break;
    buffer_.erase(0, used);
  }
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::deadline() const {
  if (pasting_) return last_byte_ + kPasteSilence;
  // The start mark cut behind "ESC [ 2": no key starts so and comes in
  // pieces, but a paste does. Only ESC alone, and "ESC [", which keys can
  // be, are taken as they stand after the escape timeout.
  if (paste_marks_ == PasteMarks::On && buffer_.size() >= 3 && buffer_.size() < kPasteStart.size() &&
      kPasteStart.substr(0, buffer_.size()) == buffer_)
    return last_byte_ + kPasteSilence;
  if (!buffer_.empty() || discard_ != Discard::None) return last_byte_ + kEscapeTimeout;
  return std::nullopt;
}

void KeyDecoder::silence(Clock::time_point now, std::vector<KeyEvent>& out) {
  const auto due = deadline();
  if (!due || now < *due) return;
  flush(out);
}

void KeyDecoder::reset() {
  buffer_.clear();
  pasting_ = false;
  pasted_bytes_ = 0;
  discard_ = Discard::None;
}

void KeyDecoder::flush(std::vector<KeyEvent>& out) {
  discard_ = Discard::None;
  // What waits inside a paste (the start of an end mark, of a character)
  // is paste: dropped.
  if (pasting_) buffer_.clear();
  pasting_ = false;
  while (!buffer_.empty()) buffer_.erase(0, decode_one(true, out));
}

namespace {

bool is_plain_value(std::string_view value) {
  constexpr std::size_t kLongestValue = 64;
  return value.size() <= kLongestValue &&
         value.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ:/#.") ==
             std::string_view::npos;
}

// The body of an answer: what stands between its head and its end (BEL or ST).
std::string_view answer_body(std::string_view sequence, std::size_t head) {
  if (sequence.size() < head) return {};
  sequence.remove_prefix(head);
  if (!sequence.empty() && sequence.back() == '\x07') {
    sequence.remove_suffix(1);
  } else if (sequence.size() >= 2 && sequence.substr(sequence.size() - 2) == "\x1b\\") {
    sequence.remove_suffix(2);
  } else {
    return {};
  }
  return sequence;
}

}  // namespace

TerminalAnswer read_terminal_answer(std::string_view sequence) {
  using Kind = TerminalAnswer::Kind;
  constexpr std::string_view kColour = "\x1b]12;";
  constexpr std::string_view kStyleKnown = "\x1bP1$r";
  constexpr std::string_view kStyleUnknown = "\x1bP0$r";
  if (sequence.size() >= 4 && sequence.substr(0, 3) == "\x1b[?" && sequence.back() == 'c' &&
      sequence.substr(3, sequence.size() - 4).find_first_not_of("0123456789;") == std::string_view::npos)
    return {Kind::DeviceAttributes, {}};
  if (sequence.substr(0, kColour.size()) == kColour) {
    const std::string_view colour = answer_body(sequence, kColour.size());
    if (!colour.empty() && colour != "?" && is_plain_value(colour)) return {Kind::CursorColour, std::string(colour)};
    return {};
  }
  // DECSCUSR's parameter, then " q"; 0 says the terminal does not know it.
  if (sequence.substr(0, kStyleUnknown.size()) == kStyleUnknown) {
    return answer_body(sequence, kStyleUnknown.size()).find_first_not_of(" q") == std::string_view::npos
               ? TerminalAnswer{Kind::CursorStyle, {}}
               : TerminalAnswer{};
  }
  if (sequence.substr(0, kStyleKnown.size()) == kStyleKnown) {
    const std::string_view body = answer_body(sequence, kStyleKnown.size());
    const std::size_t digits = body.find_first_not_of("0123456789");
    if (digits >= 1 && digits <= 2 && body.substr(digits) == " q")
      return {Kind::CursorStyle, std::string(body.substr(0, digits))};
  }
  return {};
}

std::vector<KeyEvent> decode_keys(std::string_view bytes, KeyDecoder::PasteMarks marks) {
  KeyDecoder decoder(marks);
  std::vector<KeyEvent> keys;
  decoder.feed(bytes, keys);
  decoder.flush(keys);
  return keys;
}

}  // namespace console
