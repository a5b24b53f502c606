// A print job through the queue helper, with helpers that misbehave.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <csignal>
#include <fstream>

#include "printer/print_stream.hpp"
#include "support/recording_trap.hpp"
#include "support/temp_dir.hpp"

namespace printer {
namespace {

using namespace std::chrono_literals;
using testing_support::RecordingTrap;
using testing_support::TempDir;

struct QueueJobTest : ::testing::Test {
  QueueJobTest() { std::signal(SIGPIPE, SIG_IGN); }
  RecordingTrap trap;
  TempDir dir;
};

TEST_F(QueueJobTest, AHelperThatAnswersGivesAJobWithoutErrors) {
  PrintStream stream(Destination::queue("accept"));
  stream.set_queue_helper(VELLOMAR_FAKE_QUEUE_HELPER);
  EXPECT_EQ(trap.error_of([&] {
    stream.open();
    stream.write("band");
    stream.close();
  }),
            0);
  EXPECT_FALSE(stream.is_open());
}

// The bounded wait ends a helper that hangs, and says the print service
// did not answer; nothing of it is left running.
TEST_F(QueueJobTest, AHelperThatNeverEndsIsKilledAndReported) {
  const std::string pid_file = dir / "helper.pid";
  setenv("FAKE_HELPER_PID", pid_file.c_str(), 1);
  PrintStream stream(Destination::queue("never-ends"));
  stream.set_queue_helper(VELLOMAR_FAKE_QUEUE_HELPER);
  stream.set_device_timeout(300ms);
  const auto start = std::chrono::steady_clock::now();
  const int error = trap.error_of([&] {
    stream.open();
    stream.write("band");
    stream.close();
  });
  const auto took = std::chrono::steady_clock::now() - start;
  unsetenv("FAKE_HELPER_PID");
  EXPECT_EQ(error, 24);
  EXPECT_FALSE(stream.is_open());
  EXPECT_LT(took, 5s) << "the wait is bounded";
  int pid = 0;
  std::ifstream(pid_file) >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_EQ(kill(pid, 0), -1) << "the helper was killed and collected";
}

TEST_F(QueueJobTest, TheHelpersErrorNumberIsTheJobs) {
  PrintStream stream(Destination::queue("refuse-57"));
  stream.set_queue_helper(VELLOMAR_FAKE_QUEUE_HELPER);
  EXPECT_EQ(trap.error_of([&] { stream.open(); }), 57);
  EXPECT_FALSE(stream.is_open());
}

// No helper where the program looks for it: the print service cannot be
// reached.
TEST_F(QueueJobTest, AMissingHelperIsDeviceUnavailable) {
  PrintStream stream(Destination::queue("office"));
  stream.set_queue_helper(dir / "vellomar-cups");
  EXPECT_EQ(trap.error_of([&] { stream.open(); }), 68);
  EXPECT_FALSE(stream.is_open());
}

}  // namespace
}  // namespace printer
