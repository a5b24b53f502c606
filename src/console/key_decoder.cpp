#include "console/key_decoder.hpp"

#include <array>
#include <optional>

#include "console/cp437.hpp"

namespace console {

bool is_known_scan_code(std::uint8_t s) {
  return s == scan::kCtrl2 || s == scan::kShiftTab || (s >= 16 && s <= 25) || (s >= 30 && s <= 38) ||
         (s >= 44 && s <= 50) || (s >= 59 && s <= 68) || s == scan::kHome || s == scan::kUp || s == scan::kPgUp ||
         s == scan::kLeft || s == scan::kRight || (s >= scan::kEnd && s <= scan::kDel) || (s >= 84 && s <= 113) ||
         (s >= 114 && s <= 140);
}

std::string keystroke_text(const KeyEvent& key) {
  if (key.kind == KeyEvent::Kind::Char) return std::string(1, static_cast<char>(key.code));
  return std::string{'\0', static_cast<char>(key.code)};
}

namespace {

constexpr char kEsc = 0x1B;
constexpr std::size_t kMaxSequence = 32;

enum Mod : unsigned { kShift = 1, kAlt = 2, kCtrl = 4 };
enum class Nav { Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del };

std::optional<std::uint8_t> function_key(int n, unsigned mods) {
  if (n < 1 || n > 12) return std::nullopt;
  const bool low = n <= 10;
  switch (mods) {
    case 0: return low ? 58 + n : 122 + n;
    case kShift: return low ? 83 + n : 124 + n;
    case kCtrl: return low ? 93 + n : 126 + n;
    case kAlt: return low ? 103 + n : 128 + n;
    default: return std::nullopt;
  }
}

std::optional<std::uint8_t> nav_key(Nav key, unsigned mods) {
  constexpr std::array<std::uint8_t, 10> plain = {scan::kUp,  scan::kDown, scan::kLeft, scan::kRight, scan::kHome,
                                                  scan::kEnd, scan::kPgUp, scan::kPgDn, scan::kIns,   scan::kDel};
  constexpr std::array<std::uint8_t, 10> ctrl = {
      0, 0, scan::kCtrlLeft, scan::kCtrlRight, scan::kCtrlHome, scan::kCtrlEnd, scan::kCtrlPgUp, scan::kCtrlPgDn, 0, 0};
  const auto i = static_cast<std::size_t>(key);
  if (mods == 0) return plain[i];
  if (mods == kCtrl && ctrl[i] != 0) return ctrl[i];
  return std::nullopt;
}

std::optional<std::uint8_t> alt_key(char c) {
  static constexpr std::string_view rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static constexpr std::uint8_t starts[] = {16, 30, 44};
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  for (int r = 0; r < 3; ++r) {
    const auto at = rows[r].find(c);
    if (at != std::string_view::npos) return static_cast<std::uint8_t>(starts[r] + at);
  }
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(scan::kAlt1 + (c - '1'));
  if (c == '0') return 129;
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

std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool is_reserved_code(std::uint8_t code) {
  // The keyboard handling keeps these for itself and never types them.
  return code == 253 || code == 224 || code == 240;
}

}  // namespace

std::size_t KeyDecoder::decode_one(bool final, std::vector<KeyEvent>& out) {
  const std::string_view buf(buffer_);
  const auto b = static_cast<unsigned char>(buf[0]);

  if (b == 0) {
    out.push_back(KeyEvent::extended(scan::kCtrl2));
    return 1;
  }
  if (b == 0x7F) {
    out.push_back(KeyEvent::character(8));
    return 1;
  }
  if (b < 0x80 && b != static_cast<unsigned char>(kEsc)) {
    out.push_back(KeyEvent::character(b));
    return 1;
  }

  if (b >= 0x80) {
    const std::size_t len = utf8_length(b);
    if (len == 0) return 1;  // stray continuation or invalid lead byte
    char32_t cp = b & (0xFF >> (len + 1));
    for (std::size_t i = 1; i < len; ++i) {
      if (i >= buf.size()) return final ? i : 0;
      const auto cont = static_cast<unsigned char>(buf[i]);
      if ((cont & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (cont & 0x3F);
    }
    const auto code = cp437::from_unicode(cp);
    if (code && !is_reserved_code(*code)) out.push_back(KeyEvent::character(*code));
    return len;
  }

  // An escape sequence, Alt with a key, or the Esc key itself.
  if (buf.size() < 2) {
    if (!final) return 0;
    out.push_back(KeyEvent::character(27));
    return 1;
  }
  const char second = buf[1];
  if (second == '[' || second == 'O') {
    std::size_t i = 2;
    if (second == '[' && i < buf.size() && buf[i] == '[') {  // Linux console F1-F5
      if (buf.size() < 4) return final || buf.size() > kMaxSequence ? buf.size() : 0;
      if (buf[3] >= 'A' && buf[3] <= 'E') emit(function_key(buf[3] - 'A' + 1, 0), out);
      return 4;
    }
    while (i < buf.size() && buf[i] >= 0x30 && buf[i] <= 0x3F) ++i;
    const std::size_t params_end = i;
    while (i < buf.size() && buf[i] >= 0x20 && buf[i] <= 0x2F) ++i;
    if (i > kMaxSequence) {
      // Too long to be a key: drop it, and whatever of it is still to come.
      if (i >= buf.size()) {
        discard_ = i > params_end ? Discard::Intermediates : Discard::Parameters;
        return i;
      }
      return buf[i] >= 0x40 && buf[i] <= 0x7E ? i + 1 : i;
    }
    if (i >= buf.size()) {
      if (final && buf.size() == 2 && second == 'O') {  // ESC O alone was Alt-O
        emit(alt_key('O'), out);
        return 2;
      }
      return final ? buf.size() : 0;
    }
    const char last = buf[i];
    if (last < 0x40 || last > 0x7E) return i;  // broken sequence: drop it, keep the byte
    const std::string_view params = buf.substr(2, i - 2);
    if (second == '[') {
      emit(csi_key(params, last), out);
    } else {
      // Some terminals put the modifier straight after "ESC O".
      emit(letter_key(last, params.empty() ? 0 : modifiers(parse_params(params)[0])), out);
    }
    return i + 1;
  }
  if (second >= 0x20 && second <= 0x7E) {
    emit(alt_key(second), out);
    return 2;
  }
  if (second == '\t') {  // the Linux console's Shift-Tab
    out.push_back(KeyEvent::extended(scan::kShiftTab));
    return 2;
  }
  // ESC before ESC, another control byte or a non-ASCII byte: the Esc key alone.
  out.push_back(KeyEvent::character(27));
  return 1;
}

void KeyDecoder::feed(std::string_view bytes, std::vector<KeyEvent>& out) {
  // The tail of an over-long sequence: the rest of its parameters and
  // intermediates, then its final byte. Anything else ends it and counts.
  while (discard_ != Discard::None && !bytes.empty()) {
    const auto b = static_cast<unsigned char>(bytes.front());
    if (b >= 0x30 && b <= 0x3F && discard_ == Discard::Parameters) {
      bytes.remove_prefix(1);
    } else if (b >= 0x20 && b <= 0x2F) {
      discard_ = Discard::Intermediates;
      bytes.remove_prefix(1);
    } else {
      if (b >= 0x40 && b <= 0x7E) bytes.remove_prefix(1);
      discard_ = Discard::None;
    }
  }
  buffer_.append(bytes);
  std::size_t used = 0;
  while (!buffer_.empty()) {
    used = decode_one(false, out);
    if (used == 0) break;
    buffer_.erase(0, used);
  }
}

void KeyDecoder::flush(std::vector<KeyEvent>& out) {
  discard_ = Discard::None;
  while (!buffer_.empty()) buffer_.erase(0, decode_one(true, out));
}

std::vector<KeyEvent> decode_keys(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<KeyEvent> keys;
  decoder.feed(bytes, keys);
  decoder.flush(keys);
  return keys;
}

}  // namespace console
