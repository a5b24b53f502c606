// SPDX-License-Identifier: MIT
#pragma once
// Tests that need a pseudo-terminal, where none can be opened (a chroot
// or container without /dev/pts): they are skipped, with the reason, and
// leave nothing behind.

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace testing_support {

// Why no pseudo-terminal can be opened here, "" when one can. Asked once:
// the answer stays the same for the whole run.
inline const std::string& why_no_pseudo_terminal() {
  static const std::string why = [] {
    int main_side = -1;
    int other_side = -1;
    if (openpty(&main_side, &other_side, nullptr, nullptr, nullptr) != 0)
      return std::string("no pseudo-terminal can be opened here (") + std::strerror(errno) + ")";
    close(main_side);
    close(other_side);
    return std::string();
  }();
  return why;
}

// Ends the running test as skipped, from anywhere in it (a constructor, a
// helper): the skip is recorded, then the exception that GoogleTest takes
// for a result already reported ends the test, and every destructor on the
// way (temporary directories, children) runs.
[[noreturn]] inline void skip_test(const std::string& reason) {
  [&reason] { GTEST_SKIP() << reason; }();
  throw ::testing::AssertionException(
      ::testing::TestPartResult(::testing::TestPartResult::kSkip, __FILE__, __LINE__, reason.c_str()));
}

// Skips the running test where no pseudo-terminal can be opened.
inline void require_pseudo_terminal() {
  if (const std::string& why = why_no_pseudo_terminal(); !why.empty()) skip_test(why);
}

}  // namespace testing_support
