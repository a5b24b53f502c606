// SPDX-License-Identifier: MIT
// Terminal input bytes, fed in arbitrary pieces with gaps between them: no
// crash, every byte used up once the silence ends what waits, nothing
// outside the keystroke model, and the same keys as in one piece while no
// gap reaches the decoder's deadline (the escape timeout, a paste's second
// of silence), however long the gaps are otherwise.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "console/key_decoder.hpp"

namespace {

using console::KeyDecoder;
using Clock = KeyDecoder::Clock;
using std::chrono::milliseconds;

void check_keystroke_model(const std::vector<console::KeyEvent>& keys, std::size_t bytes) {
  check(keys.size() <= bytes, "more keys than bytes");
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
}

// Feeds the bytes in pieces of `piece` with pseudo-random gaps from 1 ms
// to 1.5 s; with `short_of_deadlines` each gap stops short of the
// decoder's deadline. The silence() a terminal's wait makes at the end of
// each gap comes before the next piece.
std::vector<console::KeyEvent> decode_with_gaps(std::string_view bytes, std::size_t piece, KeyDecoder::PasteMarks marks,
                                                std::uint32_t seed, bool short_of_deadlines) {
  KeyDecoder decoder(marks);
  std::vector<console::KeyEvent> keys;
  Clock::time_point now{};
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    seed = seed * 1103515245u + 12345u;
    auto gap = milliseconds(1 + (seed >> 8) % 1500);
    if (const auto deadline = decoder.deadline(); short_of_deadlines && deadline) {
      const auto left = std::chrono::duration_cast<milliseconds>(*deadline - now);
      if (gap >= left) gap = std::max(milliseconds(0), left - milliseconds(1));
    }
    now += gap;
    decoder.silence(now, keys);
    decoder.feed(bytes.substr(at, piece), keys, now);
  }
  // A long silence: nothing of a paste or a sequence is left waiting.
  decoder.silence(now + milliseconds(5000), keys);
  check(!decoder.pasting(), "a paste that a silence cannot end");
  check(!decoder.pending(), "bytes left after the silence");
  decoder.flush(keys);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte chooses the pieces' size and whether pastes are
  // bracketed; with its top bit the input starts inside a paste, which
  // then may never end. The second seeds the gaps.
  const std::size_t piece = data[0] % 7 + 1;
  const auto marks = (data[0] & 0x40) != 0 ? KeyDecoder::PasteMarks::On : KeyDecoder::PasteMarks::Off;
  std::string input = (data[0] & 0x80) != 0 ? "\x1b[200~" : "";
  input.append(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string_view bytes(input);
  const std::vector<console::KeyEvent> whole = console::decode_keys(bytes, marks);

  const auto in_time = decode_with_gaps(bytes, piece, marks, data[1], true);
  check_keystroke_model(in_time, bytes.size());
  check(in_time == whole, "the keys depend on how the input was cut");

  const auto any_gaps = decode_with_gaps(bytes, piece, marks, data[1], false);
  check_keystroke_model(any_gaps, bytes.size());
  return 0;
}
