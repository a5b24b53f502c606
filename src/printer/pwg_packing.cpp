// SPDX-License-Identifier: MIT
#include "printer/pwg_packing.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace printer {

namespace {

// The format's limits: a line repeats at most 256 times, a run holds at
// most 128 pixels.
constexpr std::size_t kLongestRepeat = 256;
constexpr std::size_t kLongestRun = 128;

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;

std::uint64_t word_at(const unsigned char* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The index, in memory order, of the first byte of the word whose flag
// (its high bit) is set.
std::size_t first_flagged_byte(std::uint64_t flags) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(flags)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(flags)) / 8;
  }
}

// Each byte of the word that is zero has its high bit set in the answer,
// and no other bit is set: exact, with no borrow from one byte into the
// next.
std::uint64_t zero_bytes(std::uint64_t word) { return ~(((word & kLow7) + kLow7) | word | kLow7); }

}  // namespace

std::size_t run_length(const unsigned char* values, std::size_t limit) {
  const std::uint64_t pattern = kOnes * values[0];
  std::size_t at = 0;
  for (; at + 8 <= limit; at += 8) {
    const std::uint64_t differ = word_at(values + at) ^ pattern;
    if (differ != 0) {
      // A differing byte has a bit set; the first such byte ends the run.
      const std::uint64_t flags = ~zero_bytes(differ) & ~kLow7;
      return at + first_flagged_byte(flags);
    }
  }
  while (at < limit && values[at] == values[0]) ++at;
  return at;
}

std::size_t next_pair(const unsigned char* values, std::size_t limit) {
  std::size_t at = 0;
  for (; at + 8 <= limit; at += 8) {
    // Bytes equal to the byte after them are zero in the difference.
    const std::uint64_t flags = zero_bytes(word_at(values + at) ^ word_at(values + at + 1));
    if (flags != 0) return at + first_flagged_byte(flags);
  }
  while (at < limit && values[at] != values[at + 1]) ++at;
  return at;
}

PwgPacker::PwgPacker(std::size_t width, std::size_t bytes_per_pixel, bool invert, std::string& out)
    : width_(width), bytes_per_pixel_(bytes_per_pixel), mask_(invert ? 0xff : 0), out_(out), held_(width) {}

void PwgPacker::add_line(const unsigned char* values) {
  if (repeats_ > 0 && repeats_ < kLongestRepeat && std::memcmp(values, held_.data(), width_) == 0) {
    ++repeats_;
    return;
  }
  if (repeats_ > 0) pack_held_line();
  std::memcpy(held_.data(), values, width_);
  repeats_ = 1;
}

void PwgPacker::finish_page() {
  if (repeats_ > 0) pack_held_line();
  repeats_ = 0;
}

void PwgPacker::pack_held_line() {
  // Packed first where the line's longest packing fits (a run of one
  // before every pair: a byte more than the pixel's for each value), then
  // added to the output at once.
  packed_.resize(1 + width_ * (1 + bytes_per_pixel_));
  unsigned char* to = packed_.data();
  *to++ = static_cast<unsigned char>(repeats_ - 1);
  const unsigned char* values = held_.data();
  std::size_t at = 0;
  while (at < width_) {
    const std::size_t left = width_ - at;
    const std::size_t run = run_length(values + at, std::min(left, kLongestRun));
    if (run >= 2 || left == 1) {
      to = pack_run(to, values[at], run);
      at += run;
      continue;
    }
    // Values as they are, up to where a run begins: at least one, and all
    // that are left when no run comes.
    const std::size_t limit = std::min(left - 1, kLongestRun);
    std::size_t count = next_pair(values + at, limit);
    if (count == limit) count = std::min(left, kLongestRun);
    to = count == 1 ? pack_run(to, values[at], 1) : pack_literal(to, values + at, count);
    at += count;
  }
  out_.append(reinterpret_cast<const char*>(packed_.data()), static_cast<std::size_t>(to - packed_.data()));
}

unsigned char* PwgPacker::pack_run(unsigned char* to, unsigned char value, std::size_t count) const {
  *to++ = static_cast<unsigned char>(count - 1);
  const auto pixel = static_cast<unsigned char>(value ^ mask_);
  for (std::size_t b = 0; b < bytes_per_pixel_; ++b) *to++ = pixel;
  return to;
}

unsigned char* PwgPacker::pack_literal(unsigned char* to, const unsigned char* values, std::size_t count) const {
  *to++ = static_cast<unsigned char>(257 - count);
  if (bytes_per_pixel_ == 1) {
    for (std::size_t i = 0; i < count; ++i) to[i] = static_cast<unsigned char>(values[i] ^ mask_);
    return to + count;
  }
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t b = 0; b < bytes_per_pixel_; ++b) *to++ = static_cast<unsigned char>(values[i] ^ mask_);
  return to;
}

}  // namespace printer
