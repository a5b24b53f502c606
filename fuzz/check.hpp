// SPDX-License-Identifier: MIT
#pragma once
// What a fuzz target does when an invariant breaks: say which, and abort so
// that libFuzzer keeps the input.

#include <cstdio>
#include <cstdlib>

inline void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}
