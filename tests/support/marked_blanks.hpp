// SPDX-License-Identifier: MIT
#pragma once
// Test data writes a blank as "·" (U+00B7), so that blanks can be counted.

#include <string>

namespace testing_support {

inline std::string unmark_blanks(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\xc2\xb7") == 0) {
      out += ' ';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace testing_support
