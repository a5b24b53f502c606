// SPDX-License-Identifier: MIT
#include "console/console.hpp"

#include <gtest/gtest.h>

#include <csignal>

#include "support/memory_platform.hpp"

namespace console {
namespace {

using testing_support::exit_of;
using testing_support::MemoryPlatform;
using testing_support::ProgramExit;

// Drives a Console over an in-memory platform: a test queues keys, calls one of the reading or
// ending functions, then checks the returned text, the screen and what the platform counted. The
// console is built from the platform, so the platform must stay declared before it. The on_idle
// hook runs when the console has to wait, which lets a test supply a late key or fail on a wait.
// The end of the program arrives as a thrown ProgramExit, and exit_of turns it into a status and a
// signal to compare.
struct ConsoleTest : ::testing::Test {
  MemoryPlatform platform;
  Console console{platform};
};

// Output held open by a print job, as the end of the program sees it.
struct HeldJob : base::HeldOutput {
  void close_at_end() noexcept override { ++closes; }
  int closes = 0;
};

TEST_F(ConsoleTest, PollKeyReturnsAtOnceAndKeepsTheCase) {
  platform.on_idle = [] { FAIL() << "poll_key must not wait"; };
  platform.type_text("a");
  EXPECT_EQ(console.poll_key(), "a");
  EXPECT_EQ(platform.waits, 0);
}

TEST_F(ConsoleTest, WaitingAtTheEndOfInputEndsTheProgram) {
  // With redirected input used up, the program ends as terminate does.
  EXPECT_EQ(console.poll_key(), "");
  // No key is queued and no on_idle is set, so a wait could never be answered; the console ends
  // the program instead of hanging.
  EXPECT_THROW(console.wait_keystroke(), ProgramExit);
  EXPECT_TRUE(platform.finished);
}

TEST_F(ConsoleTest, PollKeyGivesExtendedKeysAsTwoCharacters) {
  platform.type_extended(scan::kF1);
  platform.type(KeyEvent::brk());
  platform.type_text("x");
  // The length is passed because the text starts with NUL, where a plain C string would stop. The
  // second byte, 0x3b, is 59, the scan code of F1.
  EXPECT_EQ(console.poll_key(), std::string("\0\x3b", 2));
  EXPECT_EQ(console.poll_key(), "x") << "Ctrl-Break is dropped and the next key taken";
  EXPECT_EQ(platform.waits, 0);
}

TEST_F(ConsoleTest, PollKeyDropsAnUnknownExtendedKeyAndReturnsEmpty) {
  platform.type_extended(200);
  platform.type_text("y");
  // Code 200 uses up this call: unlike a Ctrl-Break, it is not skipped in favour of the next key,
  // so y is left for the second call.
  EXPECT_EQ(console.poll_key(), "");
  EXPECT_EQ(console.poll_key(), "y");
}

TEST_F(ConsoleTest, ReadCharsGivesOneCharacterPerKey) {
  platform.type_text("c");
  platform.type(KeyEvent::character(13));
  platform.type_extended(scan::kF1);
  platform.type(KeyEvent::brk());
  platform.type_text("z");
  EXPECT_EQ(console.read_chars(1), "c");
  EXPECT_EQ(console.read_chars(1), "\r");
  EXPECT_EQ(console.read_chars(1), std::string(1, '\0'));
  EXPECT_EQ(console.read_chars(1), std::string(1, '\0')) << "Ctrl-Break gives code 0";
  EXPECT_EQ(console.read_chars(1), "z") << "the scan code of F1 is not kept";
  EXPECT_EQ(console.read_chars(0), "");
}

TEST_F(ConsoleTest, ReadCharsWaitsForKeysThatArriveLater) {
  int idles = 0;
  platform.on_idle = [&] {
    if (++idles == 1) platform.type_text("k");
  };
  EXPECT_EQ(console.read_chars(1), "k");
  EXPECT_EQ(platform.waits, 1);
}

TEST_F(ConsoleTest, TerminateClosesHeldOutputAndKeepsTheScreen) {
  HeldJob job;
  console.close_at_end(job);
  console.write_text("last menu");
  const auto end = exit_of([&] { console.terminate(); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->status, 0);
  EXPECT_EQ(end->signal, 0);
  EXPECT_EQ(job.closes, 1);
  EXPECT_TRUE(platform.finished);
  EXPECT_EQ(console.screen().trimmed_line(1), "last menu");
}

TEST_F(ConsoleTest, AbortRunShowsFarewellDiscardsTypeAheadAndWaitsForAKey) {
  HeldJob job;
  console.close_at_end(job);
  platform.type_text("typed ahead");
  // This key arrives after the typed text but before the discard, so 11 characters and this one
  // give the 12 expected below. The k comes from on_idle, after the discard, and is left to answer
  // the farewell.
  platform.typed_during_pause = {KeyEvent::character('p')};
  platform.on_idle = [&] { platform.type_text("k"); };
  console.write_text("*Break*");
  const auto end = exit_of([&] { console.abort_run(); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->status, 0);
  EXPECT_EQ(job.closes, 1);
  EXPECT_EQ(platform.discarded, 12);
  EXPECT_EQ(platform.waits, 1) << "the farewell waits for one fresh key";
  EXPECT_EQ(console.screen().trimmed_line(2), "Hit any key to return to system");
  EXPECT_EQ(console.screen().cursor_line(), 3);
}

// A request to end (SIGTERM, SIGHUP) is acted on at the next key, however
// many keys keep coming, and also while the farewell waits.
TEST_F(ConsoleTest, ARequestToEndIsActedOnAtEveryKey) {
  const struct {
    const char* name;
    std::function<void(Console&)> read;
  } readers[] = {
      {"poll_key", [](Console& c) { c.poll_key(); }},
      {"read_chars", [](Console& c) { c.read_chars(3); }},
      {"next_key", [](Console& c) { c.next_key(); }},
      {"wait_keystroke", [](Console& c) { c.wait_keystroke(); }},
  };
  for (const auto& reader : readers) {
    MemoryPlatform p;
    Console c(p);
    HeldJob job;
    c.close_at_end(job);
    // Ten keys are more than a reader here asks for, read_chars(3) included, so none runs dry and
    // waits; the end must come from the check made with keys at hand.
    p.type_text("1111111111");
    p.asked_to_end = SIGTERM;
    const auto end = exit_of([&] { reader.read(c); });
    ASSERT_TRUE(end.has_value()) << reader.name;
    EXPECT_EQ(end->signal, SIGTERM) << reader.name;
    EXPECT_EQ(job.closes, 1) << reader.name;
    EXPECT_TRUE(p.finished) << reader.name;
  }
}

TEST_F(ConsoleTest, ARequestToEndDuringTheFarewellEndsWithTheSignal) {
  platform.on_idle = [&] { platform.asked_to_end = SIGHUP; };
  const auto end = exit_of([&] { console.abort_run(); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->signal, SIGHUP);
}

TEST_F(ConsoleTest, AbortRunWithoutTerminalSkipsTheFarewell) {
  platform.interactive = false;
  console.write_text("*Break*");
  EXPECT_THROW(console.abort_run(), ProgramExit);
  EXPECT_EQ(console.screen().trimmed_line(2), "");
  EXPECT_EQ(platform.waits, 0);
}

}  // namespace
}  // namespace console
