// SPDX-License-Identifier: MIT
#include "console/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "base/raise.hpp"

namespace console {

std::string format_number(std::int16_t value) {
  const int v = value;
  std::string text(1, v < 0 ? '-' : ' ');
  text += std::to_string(std::abs(v));
  text += ' ';
  return text;
}

namespace {

struct Decimal {
  std::string digits;  // significant digits, no trailing zeros ("0" for zero)
  int exponent = 0;    // power of ten of the last digit
};

// The exact decimal expansion of the float, cut to 7 significant digits
// with round-half-up on the 8th. printf's own rounding is half-even on the
// binary value, which differs on exact ties such as 12345665.
Decimal round_to_7_digits(float magnitude) {
  if (magnitude == 0.0F) return {"0", 0};
  // 150 fraction digits hold every float's expansion exactly.
  // to_chars, not printf: the decimal point is '.' whatever the locale.
  char buffer[200];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(magnitude), std::chars_format::scientific, 150);
  if (error != std::errc()) base::raise_error(base::ErrorCode::IllegalFunctionCall);
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  int first_power = std::atoi(std::string(text.substr(text.find('e') + 1)).c_str());

  // The first 8 significant digits: "d.ddddddd..."
  char digits[8];
  digits[0] = text[0];
  for (int i = 1; i < 8; ++i) digits[i] = text[static_cast<std::size_t>(i) + 1];
  if (digits[7] >= '5') {
    int i = 6;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      digits[0] = '1';  // 9999999.5 became 10000000: one more power of ten
      ++first_power;
    }
  }
  int n = 7;
  while (n > 1 && digits[n - 1] == '0') --n;
  return {std::string(digits, static_cast<std::size_t>(n)), first_power - n + 1};
}

std::string fixed_form(const Decimal& d) {
  const int n = static_cast<int>(d.digits.size());
  const int whole = n + d.exponent;
  std::string text;
  if (whole <= 0) {
    text.append(1, '.').append(static_cast<std::size_t>(-whole), '0').append(d.digits);
  } else if (d.exponent >= 0) {
    text.append(d.digits).append(static_cast<std::size_t>(d.exponent), '0');
  } else {
    text.append(d.digits, 0, static_cast<std::size_t>(whole)).append(1, '.');
    text.append(d.digits, static_cast<std::size_t>(whole));
  }
  return text;
}

std::string exponent_form(const Decimal& d) {
  const int n = static_cast<int>(d.digits.size());
  const int power = d.exponent + n - 1;
  std::string text(1, d.digits[0]);
  if (n > 1) text.append(1, '.').append(d.digits, 1);
  const std::string digits = std::to_string(std::abs(power));
  text.append(1, 'E').append(1, power < 0 ? '-' : '+');
  return text.append(digits.size() < 2 ? "0" : "").append(digits);
}

}  // namespace

std::string format_number(float value) {
  if (!std::isfinite(value)) base::raise_error(base::ErrorCode::IllegalFunctionCall);
  const Decimal d = round_to_7_digits(std::fabs(value));
  const int n = static_cast<int>(d.digits.size());
  const bool fixed = d.exponent >= -7 && d.exponent <= 7 && n + d.exponent <= 7;
  std::string text(1, std::signbit(value) && value != 0.0F ? '-' : ' ');
  text += fixed ? fixed_form(d) : exponent_form(d);
  text += ' ';
  return text;
}

}  // namespace console
