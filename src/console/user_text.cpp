// SPDX-License-Identifier: MIT
#include "console/user_text.hpp"

#include <langinfo.h>
#include <locale.h>

#include <cstring>

#include "base/cp437.hpp"
#include "base/text.hpp"
#include "console/line_entry.hpp"

namespace console {

namespace {

constexpr locale_t kNoLocale = static_cast<locale_t>(nullptr);

// The C and POSIX locales are ASCII, and give every byte as it stands; so
// does a locale that cannot be loaded.
bool plain_bytes_locale(locale_t ctype) {
  return ctype == kNoLocale || std::strcmp(nl_langinfo_l(CODESET, ctype), "ANSI_X3.4-1968") == 0;
}

}  // namespace

TextDecoder::TextDecoder() = default;

TextDecoder::~TextDecoder() {
  if (locale_ != kNoLocale) freelocale(locale_);
}

// The locale is loaded at the first byte that is not ASCII: ASCII is itself
// in every locale, so most texts never need it.
void TextDecoder::load_locale() {
  if (locale_loaded_) return;
  locale_loaded_ = true;
  locale_ = newlocale(LC_CTYPE_MASK, "", kNoLocale);
  bytes_as_they_stand_ = plain_bytes_locale(locale_);
}

void TextDecoder::take_character(std::vector<KeyEvent>& out) {
  // Byte by byte through mbrtowc, in the user's locale: a character whole,
  // or the bytes of one that is not text.
  const locale_t previous = uselocale(locale_);
  while (!pending_.empty()) {
    wchar_t wide = 0;
    std::mbstate_t state = state_;
    // With a state of its own, mbrtowc shares nothing (glibc's check flags
    // the call without looking at the state).
    // NOLINTNEXTLINE(concurrency-mt-unsafe)
    const std::size_t used = std::mbrtowc(&wide, pending_.data(), pending_.size(), &state);
    if (used == static_cast<std::size_t>(-2)) break;  // unfinished: more bytes to come
    if (used == static_cast<std::size_t>(-1) || used == 0) {
      out.push_back(KeyEvent::character(static_cast<std::uint8_t>(pending_[0])));
      pending_.erase(0, 1);
      state_ = std::mbstate_t{};
      continue;
    }
    state_ = state;
    pending_.erase(0, used);
    const auto code = base::cp437::from_unicode(static_cast<char32_t>(wide));
    if (!code || is_reserved_code(*code)) continue;  // as when it is typed: no key
    const bool control_code = *code < 0x20 || *code == code::kDelete;
    out.push_back(control_code ? KeyEvent::glyph(*code) : KeyEvent::character(*code));
  }
  uselocale(previous);
}

void TextDecoder::feed(std::string_view bytes, std::vector<KeyEvent>& out) {
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x80) load_locale();
    if (bytes_as_they_stand_ || (byte < 0x80 && pending_.empty())) {
      out.push_back(KeyEvent::character(byte));
      continue;
    }
    if (byte < 0x80) {
      // An unfinished character that ASCII interrupts was no character.
      flush(out);
      out.push_back(KeyEvent::character(byte));
      continue;
    }
    pending_ += c;
    take_character(out);
  }
}

void TextDecoder::flush(std::vector<KeyEvent>& out) {
  for (const char c : pending_) out.push_back(KeyEvent::character(static_cast<std::uint8_t>(c)));
  pending_.clear();
  state_ = std::mbstate_t{};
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
      typed.append(8 - (column + typed.size()) % 8, base::kBlank);
    } else if (action_of(key) == EditAction::Type) {
      typed += static_cast<char>(key.code);
    }
  }
  return typed;
}

}  // namespace console
