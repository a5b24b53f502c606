// SPDX-License-Identifier: MIT
// Waiting for a key takes no CPU: the program sleeps until a key (or a
// signal) comes, and wakes for nothing else, wherever it waits.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "e2e/terminal_session.hpp"
#include "support/first_menu.hpp"
#include "support/temp_dir.hpp"

namespace e2e {
namespace {

using testing_support::kMenuPrompt;

TEST(KeyWait, TakesNoTimeAtTheMenuInAnEntryAndAtAReport) {
  const testing_support::TempDir temp;
  // The job fails at once, for the report's wait.
  ASSERT_EQ(mkdir((temp / "LPT1.DOS").c_str(), 0755), 0);
  SessionOptions options;
  options.directory = temp.path();
  TerminalSession t(options);
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt)) << t.screen_text();
  EXPECT_TRUE(t.stays_asleep()) << "the menu woke while it waited for a key";
  t.send("4");
  ASSERT_TRUE(t.wait_for_text("What is the message")) << t.screen_text();
  t.send("hi");
  EXPECT_TRUE(t.stays_asleep()) << "the message's entry woke while it waited for a key";
  t.send("\r5");
  ASSERT_TRUE(t.wait_for_text("Press 'C' to continue, anything to quit.", 30s)) << t.screen_text();
  EXPECT_TRUE(t.stays_asleep()) << "the error report woke while it waited for a key";
  t.send("C");
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt)) << t.screen_text();
  t.send("6");
  EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
}  // namespace e2e
