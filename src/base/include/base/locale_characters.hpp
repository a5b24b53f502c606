// SPDX-License-Identifier: MIT
#pragma once
// The characters of the user's locale, as the environment names it
// (LC_ALL, LC_CTYPE, LANG), whatever the program sets for itself: one
// character at a time, in and out.

#include <locale.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

class LocaleCharacters {
 public:
  // ASCII: the C or POSIX locale, or one that cannot be loaded. UTF-8:
  // decoded by the program's one decoder of it. Other: any other set
  // (GB18030, Big5, ISO-8859-1...), through the C library.
  enum class Kind : std::uint8_t { Ascii, Utf8, Other };
  // The locale is loaded when it is first needed: most texts are ASCII,
  // which is itself in every locale.
  LocaleCharacters() = default;
  ~LocaleCharacters();
  LocaleCharacters(const LocaleCharacters&) = delete;
  LocaleCharacters& operator=(const LocaleCharacters&) = delete;

  Kind kind();
  // The character at the front of `bytes` in the locale (UTF-8 in an ASCII
  // locale): its length, with its code point in `cp`; kUnfinished when the
  // bytes are the start of a character that more bytes could complete
  // (any byte may follow a lead: in GB18030 and Big5 ASCII bytes do);
  // kNotText when the first byte starts no character.
  static constexpr std::size_t kUnfinished = 0;
  static constexpr std::size_t kNotText = static_cast<std::size_t>(-1);
  std::size_t decode(std::string_view bytes, char32_t& cp);
  // The same for UTF-8, whatever the locale: the program's one decoder of
  // it (base::utf8_sequence), which takes no overlong form.
  static std::size_t decode_utf8(std::string_view bytes, char32_t& cp);
  // The character in the locale's bytes (UTF-8 in an ASCII locale); "" when
  // the locale has none for it.
  std::string encode(char32_t cp);

 private:
  void load();
  locale_t locale_ = static_cast<locale_t>(nullptr);
  bool loaded_ = false;
  Kind kind_ = Kind::Ascii;
};

// CP437 bytes as a terminal of the user's locale shows them: each byte its
// glyph (0 a blank, as the screen shows it) in the locale's characters,
// "?" for a glyph the locale lacks; CR, LF and FF stay what they are.
std::string cp437_in_locale(std::string_view bytes, LocaleCharacters& characters);
// Screen cells as the screen shows them: every byte its glyph (CR, LF and
// FF too), in the locale's characters, "?" for a glyph the locale lacks.
// In a UTF-8 or ASCII locale, the same as cp437::to_utf8.
std::string cp437_cells_in_locale(std::string_view cells, LocaleCharacters& characters);

}  // namespace base
