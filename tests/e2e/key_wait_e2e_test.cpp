// SPDX-License-Identifier: MIT
// Waiting for a key takes no CPU: the program sleeps until a key (or a
// signal) comes, and wakes for nothing else, wherever it waits.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "e2e/terminal_session.hpp"
#include "support/first_menu.hpp"
#include "support/temp_dir.hpp"

namespace e2e {
namespace {

using testing_support::kMenuPrompt;

// The program, asleep in its wait for a key, is still asleep a second
// later: it did not wake once meanwhile (a wait that looks every so often
// wakes ten times a second or more).
void expect_asleep_for_a_second(TerminalSession& t, const char* where) {
  t.settle();  // what the keys before made is drawn
  ASSERT_TRUE(t.wait_until_waiting_for_key()) << where << t.screen_text();
  const long before = t.sleeps();
  ASSERT_GE(before, 0) << where;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(t.sleeps(), before) << where << ": the program woke while it waited for a key";
}

TEST(KeyWait, TakesNoTimeAtTheMenuInAnEntryAndAtAReport) {
  const testing_support::TempDir temp;
  // The job fails at once, for the report's wait.
  ASSERT_EQ(mkdir((temp / "LPT1.DOS").c_str(), 0755), 0);
  SessionOptions options;
  options.directory = temp.path();
  TerminalSession t(options);
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt)) << t.screen_text();
  expect_asleep_for_a_second(t, "the menu");
  t.send("4");
  ASSERT_TRUE(t.wait_for_text("What is the message")) << t.screen_text();
  t.send("hi");
  expect_asleep_for_a_second(t, "the message's entry");
  t.send("\r5");
  ASSERT_TRUE(t.wait_for_text("Press 'C' to continue, anything to quit.", 30s)) << t.screen_text();
  expect_asleep_for_a_second(t, "the error report");
  t.send("C");
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt)) << t.screen_text();
  t.send("6");
  EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
}  // namespace e2e
