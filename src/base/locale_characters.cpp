// SPDX-License-Identifier: MIT
#include "base/locale_characters.hpp"

#include <langinfo.h>

#include <climits>
#include <cstring>
#include <cwchar>

#include "base/cp437.hpp"
#include "base/text.hpp"

namespace base {

namespace {
constexpr locale_t kNoLocale = static_cast<locale_t>(nullptr);
}

LocaleCharacters::~LocaleCharacters() {
  if (locale_ != kNoLocale) freelocale(locale_);
}

void LocaleCharacters::load() {
  if (loaded_) return;
  loaded_ = true;
  locale_ = newlocale(LC_CTYPE_MASK, "", kNoLocale);
  if (locale_ == kNoLocale) return;
  const char* codeset = nl_langinfo_l(CODESET, locale_);
  if (std::strcmp(codeset, "UTF-8") == 0) {
    kind_ = Kind::Utf8;
  } else if (std::strcmp(codeset, "ANSI_X3.4-1968") != 0) {
    kind_ = Kind::Other;
  }
}

LocaleCharacters::Kind LocaleCharacters::kind() {
  load();
  return kind_;
}

namespace {
// ASCII is itself in every locale: one byte, which no other character
// (GB18030's, Big5's) starts.
bool take_ascii(std::string_view bytes, char32_t& cp) {
  const auto first = static_cast<std::uint8_t>(bytes.front());
  if (first >= 0x80) return false;
  cp = first;
  return true;
}
}  // namespace

std::size_t LocaleCharacters::decode_utf8(std::string_view bytes, char32_t& cp) {
  if (bytes.empty()) return kUnfinished;
  if (take_ascii(bytes, cp)) return 1;
  if (const std::size_t used = utf8_sequence(bytes, cp)) return used;
  return utf8_unfinished(bytes) ? kUnfinished : kNotText;
}

std::size_t LocaleCharacters::decode(std::string_view bytes, char32_t& cp) {
  if (bytes.empty()) return kUnfinished;
  if (take_ascii(bytes, cp)) return 1;
  if (kind() != Kind::Other) return decode_utf8(bytes, cp);
  // Byte by byte through mbrtowc, in the user's locale. The sets a locale
  // can have keep no state between characters.
  const locale_t previous = uselocale(locale_);
  wchar_t wide = 0;
  std::mbstate_t state{};
  // With a state of its own, mbrtowc shares nothing (glibc's check flags
  // the hidden state of a null one).
  // NOLINTNEXTLINE(concurrency-mt-unsafe)
  const std::size_t used = std::mbrtowc(&wide, bytes.data(), bytes.size(), &state);
  uselocale(previous);
  if (used == static_cast<std::size_t>(-2)) return kUnfinished;
  if (used == static_cast<std::size_t>(-1) || used == 0) return kNotText;
  cp = static_cast<char32_t>(wide);
  return used;
}

std::string LocaleCharacters::encode(char32_t cp) {
  std::string out;
  if (kind() != Kind::Other) {
    cp437::append_utf8(out, cp);
    return out;
  }
  const locale_t previous = uselocale(locale_);
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  // NOLINTNEXTLINE(concurrency-mt-unsafe): a state of its own, as above
  const std::size_t used = std::wcrtomb(bytes, static_cast<wchar_t>(cp), &state);
  uselocale(previous);
  if (used != static_cast<std::size_t>(-1)) out.assign(bytes, used);
  return out;
}

namespace {
void append_glyph_in_locale(std::string& out, std::uint8_t byte, LocaleCharacters& characters) {
  const std::string shown = characters.encode(cp437::to_unicode(byte));
  out += shown.empty() ? "?" : shown;
}
}  // namespace

std::string cp437_in_locale(std::string_view bytes, LocaleCharacters& characters) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if ((byte >= 0x20 && byte < 0x7F) || c == '\r' || c == '\n' || c == '\f') {
      out += c;
      continue;
    }
    append_glyph_in_locale(out, byte, characters);
  }
  return out;
}

std::string cp437_cells_in_locale(std::string_view cells, LocaleCharacters& characters) {
  std::string out;
  out.reserve(cells.size());
  for (const char c : cells) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
      continue;
    }
    append_glyph_in_locale(out, byte, characters);
  }
  return out;
}

}  // namespace base
