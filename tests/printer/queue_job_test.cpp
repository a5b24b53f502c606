// SPDX-License-Identifier: MIT
// A print job through the queue helper, with helpers that misbehave.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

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
  std::optional<PrintStream> stream(std::in_place, Destination::queue("never-ends"));
  stream->set_queue_helper(VELLOMAR_FAKE_QUEUE_HELPER);
  stream->set_device_timeout(300ms);
  const auto start = std::chrono::steady_clock::now();
  const int error = trap.error_of([&] {
    stream->open();
    stream->write("band");
    stream->close();
  });
  const auto took = std::chrono::steady_clock::now() - start;
  unsetenv("FAKE_HELPER_PID");
  EXPECT_EQ(error, 24);
  EXPECT_FALSE(stream->is_open());
  EXPECT_LT(took, 5s) << "the wait is bounded";
  int pid = 0;
  std::ifstream(pid_file) >> pid;
  ASSERT_GT(pid, 0);
  // Left to end by itself, it is killed once the stream looks again past
  // the time-out: here as the stream goes.
  std::this_thread::sleep_for(400ms);
  stream.reset();
  EXPECT_EQ(kill(pid, 0), -1) << "the helper was killed and collected";
}

TEST_F(QueueJobTest, TheHelpersErrorNumberIsTheJobs) {
  PrintStream stream(Destination::queue("refuse-57"));
  stream.set_queue_helper(VELLOMAR_FAKE_QUEUE_HELPER);
  EXPECT_EQ(trap.error_of([&] { stream.open(); }), 57);
  EXPECT_FALSE(stream.is_open());
}

// Plays the user: keeps what it is told and asked, answers with the
// passwords it is given, and gives up a wait when told to.
struct PlayedUser : UserChannel {
  void notify(const std::string& text) override { notes.push_back(text); }
  bool read_password(const std::string& prompt, base::SecretBuffer& into) override {
    prompts.push_back(prompt);
    if (answers.empty()) return false;
    const auto answer = answers.front();
    answers.erase(answers.begin());
    if (answer) into.append(*answer);
    return answer.has_value();
  }
  void busy_wait_begins(const std::string& words) override {
    notes.push_back(words);
    waits.push_back(true);
  }
  void busy_wait_over() override { waits.push_back(false); }
  void report(const std::string& text) override { reports.push_back(text); }
  void following_job(bool following) override { followings.push_back(following); }
  void stopped_following() override { ++stops; }
  bool gave_up() override { return give_up_after >= 0 && ++gave_up_asked > give_up_after; }

  std::vector<std::string> notes;
  std::vector<std::string> reports;
  std::vector<bool> followings;
  int stops = 0;
  std::vector<std::string> prompts;
  std::vector<std::optional<std::string>> answers;
  std::vector<bool> waits;
  int give_up_after = -1;
  int gave_up_asked = 0;
};

struct JobWithAUser : QueueJobTest {
  // One job through the fake helper for `queue`; its error number.
  int print(const std::string& queue) {
    stream.emplace(Destination::queue(queue));
    stream->set_queue_helper(VELLOMAR_FAKE_QUEUE_HELPER);
    stream->set_user_channel(&user);
    stream->set_device_timeout(300ms);
    return trap.error_of([&] {
      stream->open();
      stream->write("band");
      stream->close();
    });
  }
  PlayedUser user;
  std::optional<PrintStream> stream;
};

// A busy printer is waited for past the time-out for answers, and the user
// is told once; giving up, or a wait past the limit, is error 24 in words.
TEST_F(JobWithAUser, ABusyPrinterIsWaitedForUntilItIsReadyOrGivenUp) {
  EXPECT_EQ(print("busy"), 0);
  EXPECT_EQ(user.notes, std::vector<std::string>{"the printer is busy printing another job; waiting"});
  EXPECT_EQ(user.waits, (std::vector<bool>{true, false}));

  user = PlayedUser{};
  user.give_up_after = 2;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(print("busy-forever"), 24);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(stream->failure_note(), "gave up waiting for the busy printer");
  EXPECT_EQ(user.waits, (std::vector<bool>{true, false}));

  user = PlayedUser{};
  stream.emplace(Destination::queue("busy-forever"));
  stream->set_queue_helper(VELLOMAR_FAKE_QUEUE_HELPER);
  stream->set_user_channel(&user);
  stream->set_device_timeout(300ms);
  stream->set_busy_limit(0s);
  EXPECT_EQ(trap.error_of([&] { stream->open(); }), 24);
  EXPECT_EQ(stream->failure_note(), "the printer stayed busy");
}

// The destination's prompt goes to the user, and their answer to the
// helper; a user who gives up, or who is not there, gives no password.
TEST_F(JobWithAUser, APasswordIsAskedOfTheUser) {
  const std::string prompt = "Password for tester on printer? ";
  const struct {
    const char* what;
    std::vector<std::optional<std::string>> answers;
    int error;
    std::size_t asked;
  } cases[] = {
      {"the right one", {"sesame"}, 0, 1},
      {"right the second time", {"open", "sesame"}, 0, 2},
      {"given up", {std::nullopt}, 70, 1},
      {"wrong three times", {"a", "b", "c"}, 70, 3},
  };
  for (const auto& c : cases) {
    user = PlayedUser{};
    user.answers = c.answers;
    EXPECT_EQ(print("password"), c.error) << c.what;
    EXPECT_EQ(user.prompts, std::vector<std::string>(c.asked, prompt)) << c.what;
  }
  stream.emplace(Destination::queue("password"));
  stream->set_queue_helper(VELLOMAR_FAKE_QUEUE_HELPER);
  EXPECT_EQ(trap.error_of([&] { stream->open(); }), 70) << "nobody to ask";
}

// A destination's words are shown, never obeyed, by a terminal: its
// control characters are made visible, in a notice and in a failure.
TEST_F(JobWithAUser, TheDestinationsWordsAreShownSafely) {
  EXPECT_EQ(print("escapes"), 57);
  EXPECT_EQ(user.reports, std::vector<std::string>{"tray ^[]0;owned^G 2 is empty"});
  EXPECT_EQ(stream->failure_note(), "jammed ^[[2J\\x9B31m");
}

// Once the whole document went, the destination may take as long as it
// likes to answer: an accepted job is not called failed for the wait.
TEST_F(JobWithAUser, AJobWhollySentIsWaitedForPastTheTimeOut) { EXPECT_EQ(print("sent-slow"), 0); }

TEST_F(QueueJobTest, AHelperThatDiesIsNamedWithItsSignal) {
  PrintStream stream(Destination::queue("crash"));
  stream.set_queue_helper(VELLOMAR_FAKE_QUEUE_HELPER);
  EXPECT_EQ(trap.error_of([&] {
    stream.open();
    stream.write("band");
    stream.close();
  }),
            57);
  EXPECT_EQ(stream.failure_note(), "the print-queue helper failed: it was killed by signal 11 (Segmentation fault)");
}

// No helper where the program looks for it: the print service cannot be
// reached.
TEST_F(QueueJobTest, AMissingHelperIsDeviceUnavailable) {
  PrintStream stream(Destination::queue("office"));
  stream.set_queue_helper(dir / "vellomar-cups");
  EXPECT_EQ(trap.error_of([&] { stream.open(); }), 68);
  EXPECT_FALSE(stream.is_open());
}

// While pages are made and sent the helper says it is at work: a job
// whose pages take longer than the time-out is not called failed, and a
// helper that stops saying so is.
TEST_F(JobWithAUser, WorkInProgressIsNotBoundByTheTimeOut) {
  EXPECT_EQ(print("slow-pages"), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(print("stops-beating"), 24);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// A followed job that the printer holds: every notice reaches the user,
// however many there are and for however long, and Ctrl-C ends the wait
// amid them, leaving the job to the printer.
TEST_F(JobWithAUser, AFollowedJobSurvivesNoticesAndCtrlCEndsTheWaitAmidThem) {
  EXPECT_EQ(print("notices"), 0);
  EXPECT_EQ(user.reports, std::vector<std::string>(10, "the paper tray is empty; the job waits there"));
  EXPECT_EQ(user.followings, (std::vector<bool>{true, false}));
  EXPECT_EQ(user.stops, 0);

  user = PlayedUser{};
  user.give_up_after = 2;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(print("notices"), 0) << "stopping the wait is no failure";
  EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms) << "heard within a slice, not at the notices' end";
  EXPECT_EQ(user.stops, 1);
  EXPECT_LT(user.reports.size(), 10u);
  EXPECT_EQ(user.followings, (std::vector<bool>{true, false}));

  user = PlayedUser{};
  EXPECT_EQ(print("silent-follow"), 24) << "a helper that says nothing while it follows";
  EXPECT_EQ(stream->failure_note(), "the printer did not answer about the job in time");
}

// The process id a fake helper wrote as it started.
pid_t told_pid(const std::string& file) {
  pid_t pid = 0;
  for (int i = 0; i < 500 && pid <= 0; ++i) {
    std::ifstream(file) >> pid;
    if (pid <= 0) std::this_thread::sleep_for(10ms);
  }
  return pid;
}

// The user gives the job up (Ctrl-C) in a wait with no busy printer and
// nothing followed, or the helper says nothing within the time-out: heard
// at once, error 24 in the words of what was waited for, and the helper,
// which cancels what it must, is not waited for; the next job collects it
// once it has ended.
TEST_F(JobWithAUser, AJobGivenUpInAnyWaitIsGivenUpAtOnce) {
  const std::string pid_file = dir / "helper.pid";
  setenv("FAKE_HELPER_PID", pid_file.c_str(), 1);
  const struct {
    const char* queue;
    bool timed_out;  // not the user: the time-out gives it up
    const char* note;
  } cases[] = {
      {"holds", false, "gave up waiting for the printer"},
      {"sent-holds", false, "gave up waiting for the printer's answer; it may have the job"},
      {"holds", true, "the printer did not answer in time"},
  };
  for (const auto& c : cases) {
    unlink(pid_file.c_str());
    user = PlayedUser{};
    user.give_up_after = c.timed_out ? -1 : 1;
    stream.emplace(Destination::queue(c.queue));
    stream->set_queue_helper(VELLOMAR_FAKE_QUEUE_HELPER);
    stream->set_user_channel(&user);
    if (c.timed_out) stream->set_device_timeout(300ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(trap.error_of([&] {
      stream->open();
      stream->write("band");
      stream->close();
    }),
              24)
        << c.queue;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms) << c.queue << ": not waiting for the helper";
    EXPECT_EQ(stream->failure_note(), c.note);
    const pid_t pid = told_pid(pid_file);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << c.queue << ": the helper still cancels";
    // Once it has ended, the next job of the stream collects it; that job
    // is given up at once too.
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    for (int i = 0; i < 500 && testing_support::read_file(stat).find(") Z ") == std::string::npos; ++i)
      std::this_thread::sleep_for(20ms);
    unlink(pid_file.c_str());
    EXPECT_EQ(trap.error_of([&] { stream->open(); }), 24);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << c.queue << ": collected";
    const pid_t next = told_pid(pid_file);
    stream.reset();
    if (next > 0) kill(next, SIGKILL);
    (void)waitpid(next, nullptr, 0);
  }
  unsetenv("FAKE_HELPER_PID");
}

// A frame the helper does not take within the time-out ends the job:
// written in part, it would spoil every frame after it. Each later write
// fails as the first did, also once the helper reads again, and nothing
// half-sent reaches the helper's destination.
TEST_F(JobWithAUser, AFrameNotTakenInTimeEndsTheJob) {
  const std::string document = dir / "document";
  const std::string go = dir / "go";
  setenv("FAKE_HELPER_DOCUMENT", document.c_str(), 1);
  setenv("FAKE_HELPER_GO", go.c_str(), 1);
  stream.emplace(Destination::queue("pauses-reading"));
  stream->set_queue_helper(VELLOMAR_FAKE_QUEUE_HELPER);
  stream->set_device_timeout(300ms);
  ASSERT_EQ(trap.error_of([&] { stream->open(); }), 0);
  EXPECT_EQ(trap.error_of([&] { stream->write(std::string(200000, 'B')); }), 24);
  EXPECT_EQ(stream->failure_note(), "the printer did not take the document in time");
  std::ofstream(go).put('\n');
  EXPECT_EQ(trap.error_of([&] { stream->write("tail"); }), 24) << "the job is over";
  EXPECT_EQ(trap.error_of([&] { stream->close(); }), 24);
  stream.reset();
  unsetenv("FAKE_HELPER_DOCUMENT");
  unsetenv("FAKE_HELPER_GO");
  EXPECT_NE(access(document.c_str(), F_OK), 0) << "the helper got no document";
}

// The words of a record are read under its deadline too: a helper that
// sends part of them and hangs does not hold the program.
TEST_F(JobWithAUser, WordsCutShortAreBoundByTheDeadline) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(print("words-cut"), 24);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

}  // namespace
}  // namespace printer
