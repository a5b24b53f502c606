// SPDX-License-Identifier: MIT
#pragma once
// The program's text rules: bytes of the PC's character set.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

inline constexpr char kBlank = ' ';

// Upper-casing changes only the codes 97-122 ("a"-"z"), each to its code
// minus 32; every other code, 128-255 included, stays as it is.
constexpr char upper_case(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }
std::string upper_case(std::string text);

// The length of the valid multi-byte UTF-8 sequence at the start of
// `text`, with its code point; 0 when the text does not start with one (an
// ASCII byte starts none; overlong forms, surrogates and code points
// beyond U+10FFFF are not valid).
std::size_t utf8_sequence(std::string_view text, char32_t& cp);
// Writes the code point in UTF-8 at `out`, where `room` bytes are free:
// its length (1 to 4), or 0, and nothing written, for a value beyond
// U+10FFFF or one that does not fit. The program's one encoder of UTF-8.
std::size_t put_utf8(char32_t cp, char* out, std::size_t room);
// True when the text is the start of a valid UTF-8 sequence that more
// bytes could complete ("\xE2\x96"), false for one that no bytes could
// (an overlong lead, a surrogate's, a byte that is no continuation).
bool utf8_unfinished(std::string_view text);

// Text from outside the program (a printer's words, a terminal's reply, a
// TERM value), made safe to show on a terminal or in a message: a C0
// control or DEL becomes "^X" (ESC is "^["), a C1 control "<NN>" (NEL is
// "<85>"), and a byte that is not part of valid UTF-8 "\xNN". Everything
// else is kept as it is. The result is at most `limit` bytes, cut only
// between characters.
std::string visible_text(std::string_view text, std::size_t limit = std::string::npos);

// The value in hexadecimal, at least `width` digits (zeros in front), its
// letters upper-case unless `lower`: hex_digits(0x85, 2) is "85",
// hex_digits(10, 4) "000A", hex_digits(0x78, 2, true) "78".
std::string hex_digits(std::uint32_t value, std::size_t width, bool lower = false);

// The value with `decimals` digits after a '.', whatever the locale says
// (printf's "%.*f" in the C locale): fixed_decimals(595.276, 2) is "595.28".
std::string fixed_decimals(double value, int decimals);

}  // namespace base
