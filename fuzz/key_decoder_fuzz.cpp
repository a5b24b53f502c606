// SPDX-License-Identifier: MIT
// Terminal input bytes, fed in arbitrary chunks: no crash, every byte used
// up once the timeout flushes, and nothing outside the keystroke model.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "console/key_decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses how the rest is cut into reads, and whether
  // pastes are bracketed; with its top bit the input starts inside a paste
  // that never ends, which the terminal ends after a silence.
  const std::size_t piece = data[0] % 7 + 1;
  const auto marks = (data[0] & 0x40) != 0 ? console::KeyDecoder::PasteMarks::On : console::KeyDecoder::PasteMarks::Off;
  std::string input = (data[0] & 0x80) != 0 ? "\x1b[200~" : "";
  input.append(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string_view bytes(input);
  console::KeyDecoder decoder(marks);
  std::vector<console::KeyEvent> keys;
  for (std::size_t at = 0; at < bytes.size(); at += piece) decoder.feed(bytes.substr(at, piece), keys);
  decoder.flush(keys);
  decoder.end_paste();
  check(!decoder.pasting(), "a paste that cannot be ended");
  check(!decoder.pending(), "bytes left after the flush");
  check(keys.size() <= bytes.size(), "more keys than bytes");
  for (const auto& key : keys) {
    check(key.kind != console::KeyEvent::Kind::Break, "break from bytes");
    if (key.kind == console::KeyEvent::Kind::Extended)
      check(console::is_known_scan_code(key.code) || console::is_modified_cursor_key(key.code), "unknown scan code");
    check(!key.literal || key.code < 0x20 || key.code == 127, "text that could not be a control key marked as text");
    check(!key.pasted || key.kind == console::KeyEvent::Kind::Char, "pasted text that is not a character");
    if (key.kind == console::KeyEvent::Kind::Char) {
      check(key.code != 0, "character 0");
      check(key.code != 224 && key.code != 240 && key.code != 253, "reserved code typed");
      check(key.code != 127 || key.literal, "DEL must be Backspace");
    }
  }
  // The same bytes in one piece give the same keys.
  check(console::decode_keys(bytes, marks) == keys, "result depends on how the input was cut");
  return 0;
}
