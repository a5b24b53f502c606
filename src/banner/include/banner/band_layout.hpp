// SPDX-License-Identifier: MIT
#pragma once
// Cutting the message into the chunks that the bands print.

#include <cstdint>
#include <functional>
#include <string>

namespace banner {

// Message characters per band: 11 at width 80, 18 at any other width.
std::int16_t band_capacity(std::int16_t width);

// `text` padded with the first character of `fill` to exactly n
// characters: half of the room on each side, the odd one on the right.
std::string center_text(const std::string& text, std::int16_t n, const std::string& fill);

// One chunk's place in the message, positions counted from 1: it prints
// start to printed_end and consumes start to end; the positions between are
// the blanks dropped at the cut.
struct ChunkSpan {
  std::int16_t start = 1;
  std::int16_t printed_end = 1;
  std::int16_t end = 1;
};

// The chunk that begins at `start`: cut at the last blank among the
// positions start + 1 to start + capacity - 1 (or the message's end), else
// hard after `capacity` characters; the blanks at the cut are dropped.
ChunkSpan next_chunk(const std::string& message, std::int16_t start, std::int16_t capacity);

// Cuts the message into chunks of 1 to capacity characters, at the last
// blank that fits (else hard after `capacity` characters), dropping the
// blanks at each cut; centres each chunk when `centered` is 1. Each chunk
// goes to `per_chunk` before the next one is cut.
void lay_out_bands(const std::string& message, std::int16_t capacity, bool centered,
                   const std::function<void(const std::string&)>& per_chunk);

// The letters of a sign: the message without the blanks at its end (they
// are dropped as at a band's cut); a message of blanks only is one blank
// letter, as it is one blank band.
std::string sign_letters(const std::string& message);

}  // namespace banner
