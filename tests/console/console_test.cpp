#include "console/console.hpp"

#include <gtest/gtest.h>

#include "console/memory_platform.hpp"

namespace console {
namespace {

struct ConsoleTest : ::testing::Test {
  MemoryPlatform platform;
  Console console{platform};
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
  EXPECT_THROW(console.wait_for_key(), ProgramExit);
  EXPECT_TRUE(platform.finished);
}

TEST_F(ConsoleTest, PollKeyGivesExtendedKeysAsTwoCharacters) {
  platform.type_extended(scan::kF1);
  platform.type(KeyEvent::brk());
  platform.type_text("x");
  EXPECT_EQ(console.poll_key(), std::string("\0\x3b", 2));
  EXPECT_EQ(console.poll_key(), "x") << "Ctrl-Break is dropped and the next key taken";
  EXPECT_EQ(platform.waits, 0);
}

TEST_F(ConsoleTest, PollKeyDropsAnUnknownExtendedKeyAndReturnsEmpty) {
  platform.type_extended(200);
  platform.type_text("y");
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

TEST_F(ConsoleTest, TerminateClosesStreamsAndKeepsTheScreen) {
  bool closed = false;
  console.set_stream_closer([&] { closed = true; });
  console.write_text("last menu");
  try {
    console.terminate();
  } catch (const ProgramExit& end) {
    EXPECT_EQ(end.status, 0);
  }
  EXPECT_TRUE(closed);
  EXPECT_EQ(console.screen().trimmed_line(1), "last menu");
}

TEST_F(ConsoleTest, AbortRunShowsFarewellDiscardsTypeAheadAndWaitsForAKey) {
  bool closed = false;
  console.set_stream_closer([&] { closed = true; });
  platform.type_text("typed ahead");
  platform.typed_during_pause = {KeyEvent::character('p')};
  platform.on_idle = [&] { platform.type_text("k"); };
  console.write_text("*Break*");
  EXPECT_THROW(console.abort_run(), ProgramExit);
  EXPECT_TRUE(closed);
  EXPECT_EQ(platform.discarded, 12);
  EXPECT_EQ(platform.waits, 1) << "the farewell waits for one fresh key";
  EXPECT_EQ(console.screen().trimmed_line(2), "Hit any key to return to system");
  EXPECT_EQ(console.screen().cursor_line(), 3);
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
