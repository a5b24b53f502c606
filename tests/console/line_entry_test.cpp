#include "console/line_entry.hpp"

#include <gtest/gtest.h>

#include "console/memory_platform.hpp"

namespace console {
namespace {

TEST(LineEntry, EnterAloneGivesEmptyLine) {
  MemoryPlatform platform;
  Console console(platform);
  platform.type(KeyEvent::character(13));
  EXPECT_EQ(read_line(console, ""), "");
}

}  // namespace
}  // namespace console
