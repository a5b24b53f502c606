// SPDX-License-Identifier: MIT
// Messages as the prompt stores them: the chunks cover the message without
// gap or overlap, each chunk 1 to the capacity long, exactly the capacity
// when centred, and only blanks are dropped at a cut.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "banner/band_layout.hpp"
#include "check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::int16_t width = (data[0] & 1) != 0 ? 80 : 132;
  const bool centered = (data[0] & 2) != 0;
  std::string message;
  for (std::size_t i = 1; i < size && message.size() < 255; ++i) {
    // Mostly letters and blanks, so that cuts happen.
    const std::uint8_t b = data[i];
    message += (b & 3) == 0 ? ' ' : static_cast<char>(b);
  }
  message += ' ';
  const std::int16_t capacity = banner::band_capacity(width);
  const auto length = static_cast<std::int16_t>(message.size());

  std::int16_t start = 1;
  std::vector<std::string> expected;
  while (start <= length) {
    const banner::ChunkSpan span = banner::next_chunk(message, start, capacity);
    check(span.start == start, "gap or overlap");
    check(span.printed_end >= span.start, "empty chunk");
    check(span.end - span.start + 1 <= capacity, "chunk consumes more than the capacity");
    check(span.end <= length, "past the message");
    for (int p = span.printed_end + 1; p <= span.end; ++p) check(message[p - 1] == ' ', "dropped a non-blank");
    expected.push_back(message.substr(span.start - 1, span.printed_end - span.start + 1));
    start = static_cast<std::int16_t>(span.end + 1);
  }
  check(start == length + 1, "message not used up");

  std::size_t n = 0;
  banner::lay_out_bands(message, capacity, centered, [&](const std::string& chunk) {
    check(n < expected.size(), "too many chunks");
    if (centered) {
      check(chunk.size() == static_cast<std::size_t>(capacity), "centred chunk not at the capacity");
      check(chunk.find(expected[n]) != std::string::npos, "centred chunk lost its text");
    } else {
      check(chunk == expected[n], "chunk differs from its span");
    }
    ++n;
  });
  check(n == expected.size(), "too few chunks");
  return 0;
}
