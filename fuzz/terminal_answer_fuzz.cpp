// SPDX-License-Identifier: MIT
// A terminal's answers to the program's queries, whatever they hold: what
// is taken of them goes back out to the terminal at the end, so only a
// plain value is ever taken; and an answer is never a key, however it is
// cut.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "console/key_decoder.hpp"

namespace {

void check_value(const console::TerminalAnswer& answer) {
  using Kind = console::TerminalAnswer::Kind;
  if (answer.kind == Kind::CursorColour) {
    check(!answer.value.empty() && answer.value.size() <= 64, "a colour of no size or too long");
    for (const char c : answer.value) {
      const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' ||
                         c == '/' || c == '#' || c == '.';
      check(plain, "a colour with a byte that is not plain");
    }
  } else if (answer.kind == Kind::CursorStyle) {
    check(answer.value.size() <= 2, "a style of more than two digits");
    for (const char c : answer.value) check(c >= '0' && c <= '9', "a style that is no number");
  } else {
    check(answer.value.empty(), "a value taken from another answer");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte chooses the head the bytes follow: the colour's answer,
  // DECRQSS's, the device attributes', or none.
  static const std::string_view heads[] = {"\x1b]12;", "\x1bP1$r", "\x1bP0$r", "\x1b[?", ""};
  std::string bytes(heads[data[0] % 5]);
  bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
  check_value(console::read_terminal_answer(bytes));
  const std::size_t piece = data[0] / 5 % 7 + 1;
  console::KeyDecoder decoder;
  std::vector<console::KeyEvent> keys;
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    decoder.feed(std::string_view(bytes).substr(at, piece), keys);
  decoder.flush(keys);
  for (const console::TerminalAnswer& answer : decoder.take_answers()) check_value(answer);
  return 0;
}
