// SPDX-License-Identifier: MIT
// The whole program on terminal bytes that arrive in pieces with gaps
// between them, bracketed pastes among them: no crash and no hang, and the
// same screen as when the same bytes arrive in one piece, while no gap
// reaches the key decoder's deadline (a lone ESC's timeout, a paste's
// second of silence), however long the gaps are otherwise.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "console/key_decoder.hpp"
#include "support/in_memory_program.hpp"

namespace {

using console::KeyDecoder;
using std::chrono::milliseconds;

// The keys the terminal's bytes give, fed in pieces with pseudo-random
// gaps of 1 ms to 900 ms, each short of the decoder's deadline.
std::vector<console::KeyEvent> keys_in_pieces(std::string_view bytes, std::size_t piece, std::uint32_t seed) {
  KeyDecoder decoder(KeyDecoder::PasteMarks::On);
  std::vector<console::KeyEvent> keys;
  KeyDecoder::Clock::time_point now{};
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    seed = seed * 1103515245u + 12345u;
    auto gap = milliseconds(1 + (seed >> 8) % 900);
    if (const auto deadline = decoder.deadline()) {
      const auto left = std::chrono::duration_cast<milliseconds>(*deadline - now);
      if (gap >= left) gap = std::max(milliseconds(0), left - milliseconds(1));
    }
    now += gap;
    decoder.silence(now, keys);
    decoder.feed(bytes.substr(at, piece), keys, now);
  }
  decoder.flush(keys);
  return keys;
}

// Runs the program on the keys until they run out; its screen then.
std::string screen_after(const std::vector<console::KeyEvent>& keys) {
  testing_support::InMemoryProgram program("/dev/null");
  program.platform.interactive = true;
  for (const console::KeyEvent& key : keys) program.platform.type(key);
  program.run();
  return program.screen_text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 4096) return 0;
  // The first byte chooses the pieces' size, the second seeds the gaps. In
  // the rest, 0xFE and 0xFF stand for the start and end marks of a paste,
  // so that pastes are common.
  const std::size_t piece = data[0] % 16 + 1;
  std::string bytes;
  for (std::size_t i = 2; i < size; ++i) {
    if (data[i] == 0xFE) {
      bytes += "\x1b[200~";
    } else if (data[i] == 0xFF) {
      bytes += "\x1b[201~";
    } else {
      bytes += static_cast<char>(data[i]);
    }
  }
  const std::vector<console::KeyEvent> whole = console::decode_keys(bytes, KeyDecoder::PasteMarks::On);
  const std::vector<console::KeyEvent> pieces = keys_in_pieces(bytes, piece, data[1]);
  check(pieces == whole, "the keys depend on how the bytes were cut");
  check(screen_after(pieces) == screen_after(whole), "the screen depends on how the bytes were cut");
  return 0;
}
