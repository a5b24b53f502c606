// SPDX-License-Identifier: MIT
#include "console/user_text.hpp"

#include "base/text.hpp"
#include "console/line_entry.hpp"

namespace console {

// Empties pending_ from the front, and stops early only at an unfinished character, whose bytes
// wait for the next feed().
void TextDecoder::take_characters(std::vector<KeyEvent>& out) {
  while (!pending_.empty()) {
    // ASCII that no character took is itself: a control byte is its key.
    if (static_cast<std::uint8_t>(pending_[0]) < 0x80) {
      out.push_back(KeyEvent::character(static_cast<std::uint8_t>(pending_[0])));
      pending_.erase(0, 1);
      continue;
    }
    char32_t cp = 0;
    const std::size_t used = characters_.decode(pending_, cp);
    if (used == base::LocaleCharacters::kUnfinished) return;  // more bytes to come
    // Only one byte is given up, and the rest is tried again, so a good character behind a bad
    // byte is kept. If C3 41 is refused, C3 goes out as it stands and 41 as "A".
    if (used == base::LocaleCharacters::kNotText) {
      out.push_back(KeyEvent::character(static_cast<std::uint8_t>(pending_[0])));
      pending_.erase(0, 1);
      continue;
    }
    pending_.erase(0, used);
    if (const auto key = key_of_character(cp)) out.push_back(*key);  // none: as when it is typed
  }
}

// While bytes are pending, an ASCII byte must join them: in some encodings, such as Shift-JIS, it
// can be the second half of a character.
void TextDecoder::feed(std::string_view bytes, std::vector<KeyEvent>& out) {
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    // ASCII outside a character is itself in every locale.
    if (byte < 0x80 && pending_.empty()) {
      out.push_back(KeyEvent::character(byte));
      continue;
    }
    if (characters_.kind() == base::LocaleCharacters::Kind::Ascii) {
      out.push_back(KeyEvent::character(byte));  // bytes as they stand
      continue;
    }
    pending_ += c;
    take_characters(out);
  }
}

// Call it at the end of the text: an unfinished character goes out byte by byte instead of being
// lost.
void TextDecoder::flush(std::vector<KeyEvent>& out) {
  for (const char c : pending_) out.push_back(KeyEvent::character(static_cast<std::uint8_t>(c)));
  pending_.clear();
}

std::vector<KeyEvent> keys_of_text(std::string_view text) {
  TextDecoder decoder;
  std::vector<KeyEvent> keys;
  decoder.feed(text, keys);
  decoder.flush(keys);
  return keys;
}

std::string typed_text(std::string_view text, std::size_t column) {
  std::string typed;
  for (const KeyEvent& key : keys_of_text(text)) {
    if (key.kind == KeyEvent::Kind::Char && key.code == code::kTab && !key.literal) {
      // Blanks run to the next multiple of 8, counted from column: at column 3, "ab" and a tab
      // give 8 - 5 % 8 = 3 blanks. On a multiple of 8 a tab gives a full 8.
      typed.append(8 - (column + typed.size()) % 8, base::kBlank);
    } else if (action_of(key) == EditAction::Type) {
      typed += static_cast<char>(key.code);
    }
  }
  return typed;
}

}  // namespace console
