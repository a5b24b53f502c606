// SPDX-License-Identifier: MIT
// Text from the user (a MESSAGE, redirected keys) in the locale's set,
// cut into arbitrary pieces: no crash, the same keys however it was cut,
// never more keys than bytes, and no key of a code the keyboard keeps.
// fuzz/run.sh makes GB18030 and Big5 locales for it (LOCPATH); without
// them those runs decode as the C locale does.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "console/user_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const char* const locales[] = {"C.UTF-8", "C", "zh_CN.GB18030", "zh_TW.BIG5"};
  setenv("LC_ALL", locales[data[0] % 4], 1);
  const std::size_t piece = data[0] / 4 % 5 + 1;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<console::KeyEvent> whole = console::keys_of_text(text);
  console::TextDecoder decoder;
  std::vector<console::KeyEvent> keys;
  for (std::size_t at = 0; at < text.size(); at += piece) decoder.feed(text.substr(at, piece), keys);
  decoder.flush(keys);
  check(keys == whole, "the keys depend on how the text was cut");
  check(keys.size() <= text.size(), "more keys than bytes");
  for (const auto& key : keys) {
    check(key.kind == console::KeyEvent::Kind::Char, "a text gave an extended key");
    check(!key.pasted, "a text gave a pasted key");
    // A byte kept as it stands may be any code; a character's key never a kept one.
    if (key.literal) check(key.code < 0x20 || key.code == 0x7F, "a glyph that is no control code");
  }
  return 0;
}
