// SPDX-License-Identifier: MIT
#include "banner/band_layout.hpp"

#include "base/raise.hpp"
#include "base/text.hpp"

namespace banner {

// A row takes 7 columns a character and one more: 11 characters need 78 columns, 18 need 127.
std::int16_t band_capacity(std::int16_t width) { return width == 80 ? 11 : 18; }

// An odd spare column goes to the right: 4 characters in 11 get 3 pads before and 4 after. Text
// longer than n raises an error.
std::string center_text(const std::string& text, std::int16_t n, const std::string& fill) {
  const base::FunctionLevel level;
  const int d = n - static_cast<int>(text.size());
  if (d < 0 || fill.empty()) base::raise_error(base::ErrorCode::IllegalFunctionCall);
  const int q = d / 2;
  const int r = d % 2;
  const char pad = fill[0];
  return std::string(q, pad) + text + std::string(q + r, pad);
}

// Positions count from 1 and are inclusive. The cut falls on the last blank in reach, even if the
// rest would fit: "HI YOU" with capacity 11 gives {1, 2, 3}, then {4, 6, 6}.
ChunkSpan next_chunk(const std::string& message, std::int16_t start, std::int16_t capacity) {
  const auto length = static_cast<std::int16_t>(message.size());
  const auto at = [&message](std::int16_t position) { return message[position - 1]; };
  auto end = static_cast<std::int16_t>(std::min<int>(start + capacity - 1, length));
  std::int16_t scan = end;
  while (scan > start && at(scan) != base::kBlank) --scan;
  if (scan > start) end = scan;  // otherwise a hard cut after `capacity`
  // Trailing blanks are not printed, but end still covers them; a chunk of blanks alone keeps one.
  scan = end;
  while (scan > start && at(scan) == base::kBlank) --scan;
  return {start, scan, end};
}

void lay_out_bands(const std::string& message, std::int16_t capacity, bool centered,
                   const std::function<void(const std::string&)>& per_chunk) {
  const auto length = static_cast<std::int16_t>(message.size());
  std::int16_t start = 1;
  while (length >= start) {
    const ChunkSpan span = next_chunk(message, start, capacity);
    std::string chunk = message.substr(span.start - 1, span.printed_end - span.start + 1);
    if (centered) chunk = center_text(chunk, capacity, " ");
    per_chunk(chunk);
    // Since end is never before start, each pass moves forward.
    start = static_cast<std::int16_t>(span.end + 1);
  }
}

// A message of blanks alone keeps one blank; an empty one stays empty.
std::string sign_letters(const std::string& message) {
  const std::size_t last = message.find_last_not_of(base::kBlank);
  if (last == std::string::npos) return message.substr(0, 1);
  return message.substr(0, last + 1);
}

}  // namespace banner
