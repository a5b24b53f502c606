#pragma once
// The program's text rules: bytes of the PC's character set.

#include <string>

namespace base {

inline constexpr char kBlank = ' ';

// Upper-casing changes only the codes 97-122 ("a"-"z"), each to its code
// minus 32; every other code, 128-255 included, stays as it is.
constexpr char upper_case(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }
std::string upper_case(std::string text);

}  // namespace base
