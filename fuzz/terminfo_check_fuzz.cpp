// SPDX-License-Identifier: MIT
// Arbitrary bytes as a compiled terminfo entry: the check reads no byte
// outside them whatever they hold (the sanitizers watch), and says the
// same of the same bytes.

#include <cstdint>
#include <string_view>

#include "check.hpp"
#include "console/terminfo_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view entry(reinterpret_cast<const char*>(data), size);
  const bool sound = console::terminfo_entry_is_sound(entry);
  check(sound == console::terminfo_entry_is_sound(entry), "the same entry judged twice differently");
  return 0;
}
