// SPDX-License-Identifier: MIT
// Starting the program's helpers: what they are given, how long they may
// take, and what their failures are.

#include "printer/helper_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>

#include "support/temp_dir.hpp"

namespace printer {
namespace {

using namespace std::chrono_literals;
using testing_support::TempDir;

// A descriptor of ours that lost its close-on-exec (as a helper's own
// status descriptor does) never reaches a helper.
TEST(Helpers, AreGivenOnlyTheirOwnDescriptors) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(dup2(ends[0], 47), 47);
  const HelperRun run =
      run_helper("/bin/sh", {"sh", "-c", "if [ -e /proc/self/fd/47 ]; then echo leaked; else echo closed; fi"}, "");
  close(47);
  close(ends[0]);
  close(ends[1]);
  EXPECT_EQ(run.output, "closed\n");
}

TEST(Helpers, OneThatHangsIsKilledInTime) {
  const auto start = std::chrono::steady_clock::now();
  const HelperRun run = run_helper("/bin/sleep", {"sleep", "30"}, "", 200ms);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_TRUE(run.timed_out);
  ASSERT_TRUE(WIFSIGNALED(run.wait_status));
  EXPECT_EQ(WTERMSIG(run.wait_status), SIGKILL);
  EXPECT_EQ(helper_end_words(run.wait_status), "it was killed by signal 9 (Killed)");
}

// The limit holds from the start: a helper that never reads its input,
// given more than a pipe holds, is killed in time too; and one that the
// caller gives up is killed at the next look.
TEST(Helpers, TheLimitCoversTheInputAndTheCallerMayGiveUp) {
  auto start = std::chrono::steady_clock::now();
  HelperRun run = run_helper("/bin/sleep", {"sleep", "30"}, std::string(std::size_t{4} << 20, 'x'), 200ms);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_TRUE(run.timed_out);

  const std::string input(std::size_t{1} << 20, 'y');
  run = run_helper("/bin/cat", {"cat"}, input);
  EXPECT_EQ(run.output, input) << "input and output beyond a pipe's size go both ways";

  int looks = 0;
  start = std::chrono::steady_clock::now();
  run = run_helper("/bin/sleep", {"sleep", "30"}, "", 20s, [&] { return ++looks < 2; });
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_TRUE(run.timed_out);
  EXPECT_EQ(looks, 2) << "asked about once a second";

  // Asked as often while the helper writes steadily.
  looks = 0;
  start = std::chrono::steady_clock::now();
  run =
      run_helper("/bin/sh", {"sh", "-c", "while :; do echo x; sleep 0.1; done"}, "", 20s, [&] { return ++looks < 2; });
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_TRUE(run.timed_out);
  EXPECT_EQ(looks, 2);
}

TEST(Helpers, SpawnErrorsAreNumberedAlike) {
  const struct {
    int error;
    base::ErrorCode code;
  } cases[] = {
      {ENOENT, base::ErrorCode::DeviceUnavailable}, {EACCES, base::ErrorCode::DeviceUnavailable},
      {EMFILE, base::ErrorCode::TooManyFiles},      {ENFILE, base::ErrorCode::TooManyFiles},
      {ENOMEM, base::ErrorCode::DeviceIoError},
  };
  for (const auto& c : cases) EXPECT_EQ(spawn_error(c.error), c.code) << c.error;
  EXPECT_EQ(run_helper("", {"nothing"}, "").spawn_error, ENOENT) << "an empty path runs nothing";
}

// A page-document helper that cannot run, dies or fails: no document, and
// words that say which.
TEST(Helpers, APageDocumentHelperThatFailsSaysHow) {
  TempDir dir;
  const auto script = [&](const std::string& name, const std::string& body) {
    const std::string path = dir / name;
    std::ofstream(path) << "#!/bin/sh\ncat >/dev/null\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
  };
  const struct {
    std::string helper;
    base::ErrorCode error;
    std::string note;
  } cases[] = {
      {dir / "missing", base::ErrorCode::DeviceUnavailable,
       "the page-document helper cannot run: No such file or directory"},
      {script("crashes", "kill -SEGV $$"), base::ErrorCode::DeviceUnavailable,
       "the page-document helper failed: it was killed by signal 11 (Segmentation fault)"},
      {script("refuses", "exit 5"), base::ErrorCode::IllegalFunctionCall, "the page document could not be made"},
      // What a shell says of a program it could not run: no helper ran.
      {script("cannot-run", "exit 127"), base::ErrorCode::DeviceUnavailable,
       "the page-document helper failed: it ended with status 127"},
  };
  for (const auto& c : cases) {
    const PageDocument made = make_page_document(c.helper, PageRequest{}, "row\r\n");
    EXPECT_EQ(made.error, c.error) << c.helper;
    EXPECT_EQ(made.note, c.note) << c.helper;
    EXPECT_EQ(made.bytes, "") << c.helper;
  }
}

// A page helper has its time for each copy it makes: the same work that
// runs out of time for one copy has it for ten.
TEST(Helpers, APageHelperHasItsTimeForEachCopy) {
  TempDir dir;
  const std::string helper = dir / "takes-a-second";
  std::ofstream(helper) << "#!/bin/sh\ncat >/dev/null\nsleep 1\n";
  chmod(helper.c_str(), 0755);
  PageRequest request;
  EXPECT_EQ(make_page_document(helper, request, "row\r\n", {}, -1, 400ms).error, base::ErrorCode::DeviceUnavailable);
  request.copies = 10;
  EXPECT_EQ(make_page_document(helper, request, "row\r\n", {}, -1, 400ms).error, base::ErrorCode::None);
}

}  // namespace
}  // namespace printer
