// SPDX-License-Identifier: MIT
#include "base/text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

namespace base {

std::string upper_case(std::string text) {
  for (char& c : text) c = upper_case(c);
  return text;
}

namespace {

// What a lead byte begins: a sequence of `length` bytes (0: none) whose
// second byte lies from second_low to second_high, which keeps out
// overlong forms, surrogates and code points beyond U+10FFFF, and whose
// later bytes are continuations (10xxxxxx).
struct Utf8Lead {
  std::size_t length = 0;
  std::uint8_t second_low = 0x80;
  std::uint8_t second_high = 0xBF;
};

Utf8Lead utf8_lead(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2};
  if (lead == 0xE0) return {3, 0xA0};        // overlong below
  if (lead == 0xED) return {3, 0x80, 0x9F};  // surrogates above
  if (lead >= 0xE1 && lead <= 0xEF) return {3};
  if (lead == 0xF0) return {4, 0x90};        // overlong below
  if (lead == 0xF4) return {4, 0x80, 0x8F};  // beyond U+10FFFF above
  if (lead >= 0xF1 && lead <= 0xF3) return {4};
  return {};
}

// How many of the text's first bytes, up to the sequence's length, belong
// to the sequence that its lead begins.
std::size_t utf8_bytes_that_fit(std::string_view text, const Utf8Lead& lead) {
  const std::size_t end = std::min(text.size(), lead.length);
  for (std::size_t i = 1; i < end; ++i) {
    const auto next = static_cast<std::uint8_t>(text[i]);
    const bool fits = i == 1 ? next >= lead.second_low && next <= lead.second_high : (next & 0xC0) == 0x80;
    if (!fits) return i;
  }
  return end;
}

}  // namespace

std::size_t utf8_sequence(std::string_view text, char32_t& cp) {
  if (text.empty()) return 0;
  const auto first = static_cast<std::uint8_t>(text[0]);
  const Utf8Lead lead = utf8_lead(first);
  if (lead.length == 0 || utf8_bytes_that_fit(text, lead) < lead.length) return 0;
  cp = first & (0x7F >> lead.length);
  for (std::size_t i = 1; i < lead.length; ++i) cp = (cp << 6) | (static_cast<std::uint8_t>(text[i]) & 0x3F);
  return lead.length;
}

std::size_t put_utf8(char32_t cp, char* out, std::size_t room) {
  const std::size_t length = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  if (cp > 0x10FFFF || length > room) return 0;
  if (length == 1) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  // The lead byte's marks, then six bits in each continuation byte.
  static constexpr std::uint8_t kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  for (std::size_t i = length - 1; i > 0; --i) {
    out[i] = static_cast<char>(0x80 | (cp & 0x3F));
    cp >>= 6;
  }
  out[0] = static_cast<char>(kLead[length] | cp);
  return length;
}

bool utf8_unfinished(std::string_view text) {
  if (text.empty()) return false;
  const Utf8Lead lead = utf8_lead(static_cast<std::uint8_t>(text[0]));
  return text.size() < lead.length && utf8_bytes_that_fit(text, lead) == text.size();
}

std::string visible_text(std::string_view text, std::size_t limit) {
  std::string out;
  while (!text.empty()) {
    const auto byte = static_cast<std::uint8_t>(text[0]);
    std::string shown;
    std::size_t used = 1;
    char32_t cp = 0;
    if (byte < 0x20 || byte == 0x7F) {
      shown = {'^', static_cast<char>(byte ^ 0x40)};
    } else if (byte < 0x80) {
      shown = text.substr(0, 1);
    } else if ((used = utf8_sequence(text, cp)) == 0) {
      used = 1;
      shown = "\\x" + hex_digits(byte, 2);
    } else if (cp < 0xA0) {
      shown = "<" + hex_digits(cp, 2) + ">";
    } else {
      shown = text.substr(0, used);
    }
    if (limit != std::string::npos && out.size() + shown.size() > limit) break;
    out += shown;
    text.remove_prefix(used);
  }
  return out;
}

std::string hex_digits(std::uint32_t value, std::size_t width, bool lower) {
  const std::string_view kDigits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string digits;
  do {
    digits.insert(digits.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

std::string fixed_decimals(double value, int decimals) {
  // Room for the 309 whole digits of the largest double, and the fraction.
  std::array<char, 400> text{};
  const auto [end, error] =
      std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
  if (error != std::errc()) return {};
  return {text.data(), static_cast<std::size_t>(end - text.data())};
}

}  // namespace base
