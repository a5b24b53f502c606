// SPDX-License-Identifier: MIT
#pragma once
// What the benches share: a clock, the median of a run's figures, and the
// message they print.

#include <time.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace bench {

// Milliseconds on the monotonic clock.
inline double now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The middle of the figures (the upper one of an even count).
template <class T>
double median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return static_cast<double>(values[values.size() / 2]);
}

// A message of `length` characters in words, not ending in a blank (the
// program drops a trailing one).
inline std::string message_of(std::size_t length) {
  const std::string words = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG ";
  std::string text;
  while (text.size() < length) text += words;
  text.resize(length);
  if (text.back() == ' ') text.back() = '!';
  return text;
}

}  // namespace bench
