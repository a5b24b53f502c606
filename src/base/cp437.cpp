// SPDX-License-Identifier: MIT
#include "base/cp437.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/text.hpp"

namespace base::cp437 {
namespace {

// Glyphs of the control codes 0-31; 0 is shown as a blank.
constexpr std::array<char32_t, 32> kLow = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                           0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                           0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                           0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Glyphs of 128-255.
constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

}  // namespace

// Code 127 is picked out before the identity range because its glyph, U+2302, is not its own
// number. Codes from 128 index their table from 0: 176 reads kHigh[48], U+2591.
char32_t to_unicode(std::uint8_t code) {
  if (code < 32) return kLow[code];
  if (code == 127) return 0x2302;
  if (code < 128) return code;
  return kHigh[code - 128];
}

// Undoes to_unicode for every code but 0, whose blank comes back as 32. Controls such as U+000A
// match no test and no table entry, so they give nothing.
std::optional<std::uint8_t> from_unicode(char32_t cp) {
  if (cp >= 32 && cp < 127) return static_cast<std::uint8_t>(cp);
  if (cp == 0x2302) return 127;
  // Typed glyphs of the control codes (say, a pasted smiley) become those
  // codes; the blank of code 0 is left out, as U+0020 is the ordinary blank.
  for (std::size_t i = 1; i < kLow.size(); ++i)
    if (kLow[i] == cp) return static_cast<std::uint8_t>(i);
  // No glyph stands in both tables, so the order of the two searches does not matter.
  for (std::size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == cp) return static_cast<std::uint8_t>(128 + i);
  return std::nullopt;
}

void append_utf8(std::string& out, char32_t cp) {
  char bytes[4];
  // The length comes from put_utf8, as the buffer has no NUL; a value beyond U+10FFFF has length 0
  // and adds nothing.
  out.append(bytes, put_utf8(cp, bytes, sizeof bytes));
}

std::string to_utf8(std::string_view bytes) {
  // Bytes from 128 up fail whether char is signed (they are negative) or unsigned (they are above
  // 126).
  const auto is_ascii_glyph = [](char c) { return c >= 32 && c < 127; };
  std::string out;
  // A lower bound only: a glyph can take three bytes, and the string then grows.
  out.reserve(bytes.size());
  // Most of every screen is its own glyph, one byte: copied in runs.
  for (auto it = bytes.begin(); it != bytes.end();) {
    const auto run_end = std::find_if_not(it, bytes.end(), is_ascii_glyph);
    out.append(it, run_end);
    // Without this stop the next line would read past the last byte.
    if (run_end == bytes.end()) break;
    append_utf8(out, to_unicode(static_cast<std::uint8_t>(*run_end)));
    it = run_end + 1;
  }
  return out;
}

std::string from_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t cp = 0;
    std::size_t used = utf8_sequence(text, cp);
    if (used == 0) {
      used = 1;
      cp = static_cast<unsigned char>(text[0]) < 0x80 ? static_cast<unsigned char>(text[0]) : U'?';
    }
    // ASCII goes round from_unicode, which would refuse controls and 127; a line feed therefore
    // stays 10.
    const auto code = cp < 0x80 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(cp)) : from_unicode(cp);
    out += static_cast<char>(code.value_or('?'));
    text.remove_prefix(used);
  }
  return out;
}

}  // namespace base::cp437
