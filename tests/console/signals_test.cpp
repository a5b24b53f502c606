// SPDX-License-Identifier: MIT
// The terminal adapter's signal handlers.

#include "console/signals.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace console::signals {
namespace {

// A handler that returns leaves errno as it was, even when its own write
// fails (the wake pipe is full): the code it interrupted may be about to
// read errno.
TEST(Signals, AHandlerLeavesErrnoAsItFoundIt) {
  install(false);
  for (int i = 0; i < 70000; ++i) ASSERT_EQ(std::raise(SIGWINCH), 0);
  errno = EDOM;
  ASSERT_EQ(std::raise(SIGWINCH), 0);
  EXPECT_EQ(errno, EDOM);
  errno = ERANGE;
  ASSERT_EQ(std::raise(SIGTERM), 0);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(termination_signal(), SIGTERM);
  drain_wake();
}

}  // namespace
}  // namespace console::signals
