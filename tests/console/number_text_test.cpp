// SPDX-License-Identifier: MIT
#include "console/number_text.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "support/recording_trap.hpp"

namespace console {
namespace {

TEST(FormatNumber, Integers) {
  const struct {
    std::int16_t value;
    const char* text;
  } cases[] = {{80, " 80 "},        {132, " 132 "},     {62, " 62 "}, {0, " 0 "},
               {-32768, "-32768 "}, {32767, " 32767 "}, {-5, "-5 "}};
  for (const auto& c : cases) EXPECT_EQ(format_number(c.value), c.text) << c.value;
}

TEST(FormatNumber, Reals) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.0F, " 0 "},
      {65535.0F, " 65535 "},
      {0.5F, " .5 "},
      {-2.25F, "-2.25 "},
      {2.0F / 3.0F, " .6666667 "},
      {1e7F, " 1E+07 "},
      {0.0000001F, " .0000001 "},
      {0.00000001F, " 1E-08 "},
      {1000000.0F, " 1000000 "},
      {1234567.0F, " 1234567 "},
      {12345678.0F, " 1.234568E+07 "},
      // An exact tie on the 8th digit rounds up, not to even.
      {12345665.0F, " 1.234567E+07 "},
      {9999999.5F, " 1E+07 "},
      {0.1F, " .1 "},
      {-1.5e-10F, "-1.5E-10 "},
      {3.4028235e38F, " 3.402823E+38 "},
      {1.0F, " 1 "},
      {-0.0F, " 0 "},
  };
  for (const auto& c : cases) EXPECT_EQ(format_number(c.value), c.text) << c.value;
}

// An infinity or NaN has no number text: error 5, not a read past the
// digits that a finite value has.
TEST(FormatNumber, NonFiniteRealsAreRefused) {
  testing_support::RecordingTrap trap;
  for (const float value : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()})
    EXPECT_EQ(trap.error_of([&] { format_number(value); }), 5) << value;
}

}  // namespace
}  // namespace console
