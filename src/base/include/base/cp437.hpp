// SPDX-License-Identifier: MIT
#pragma once
// The PC's 8-bit character set (code page 437) and its Unicode glyphs.
// Screen cells hold CP437 bytes; terminals speak UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base::cp437 {

// The glyph that shows the byte on the screen. Every code from 1 to 255 has
// a visible glyph (1 is U+263A, 176 is U+2591); 0 shows as a blank.
char32_t to_unicode(std::uint8_t code);

// The byte whose glyph is the code point, or nothing when CP437 lacks it.
// Code points below 128 map to themselves, except the C0 controls, which
// have no glyph of their own to be typed as.
std::optional<std::uint8_t> from_unicode(char32_t cp);

// Appends the UTF-8 encoding of a code point.
void append_utf8(std::string& out, char32_t cp);

// The UTF-8 form of a CP437 byte string, glyph by glyph.
std::string to_utf8(std::string_view bytes);

// The CP437 form of UTF-8 text, for the screen: each character its byte,
// "?" for one that CP437 lacks and for a byte that is not UTF-8.
std::string from_utf8(std::string_view text);

}  // namespace base::cp437
