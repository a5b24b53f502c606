// SPDX-License-Identifier: MIT
#pragma once
// The pixels of a PWG raster page, packed as the format packs them (PWG
// 5102.4, 4.3): each line is a count of the times it is repeated, then
// runs that are either one pixel repeated (up to 128 times) or up to 128
// pixels as they are. The packer finds lines that repeat by comparing
// whole lines, and runs by comparing eight bytes at once, never pixel by
// pixel.

#include <cstddef>
#include <string>
#include <vector>

namespace printer {

class PwgPacker {
 public:
  // Lines of `width` values, each value a pixel of `bytes_per_pixel` bytes
  // that all have that value (a grey pixel in sRGB has three); with
  // `invert`, each value v is written as 255 - v (ink coverage as
  // lightness). The packed lines are appended to `out`.
  PwgPacker(std::size_t width, std::size_t bytes_per_pixel, bool invert, std::string& out);

  // The page's next line, `width` values.
  void add_line(const unsigned char* values);
  // The end of the page: the lines still held are packed.
  void finish_page();

 private:
  void pack_held_line();
  // Each writes its run at `to` and gives where the next begins.
  unsigned char* pack_run(unsigned char* to, unsigned char value, std::size_t count) const;
  unsigned char* pack_literal(unsigned char* to, const unsigned char* values, std::size_t count) const;

  std::size_t width_;
  std::size_t bytes_per_pixel_;
  unsigned char mask_;
  std::string& out_;
  std::vector<unsigned char> held_;    // the line waiting for its repeats to be counted
  std::vector<unsigned char> packed_;  // where it is packed
  std::size_t repeats_ = 0;            // how many times the held line came; 0 for none
};

// The number of values from `values[0]` on that equal it, at most `limit`
// (at least 1; `limit` at least 1).
std::size_t run_length(const unsigned char* values, std::size_t limit);

// The first index i in [0, limit) at which values[i] == values[i + 1],
// or `limit` when none is; values[limit] must be readable when limit > 0.
std::size_t next_pair(const unsigned char* values, std::size_t limit);

}  // namespace printer
