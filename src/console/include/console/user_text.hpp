// SPDX-License-Identifier: MIT
#pragma once
// Text the user gives outside the terminal's keys: a MESSAGE or --char on
// the command line, a message on standard input, the keys of redirected
// input. It is decoded as the user's locale says (the C library's
// multibyte functions), so that the same text gives the same keys as when
// it is typed at a terminal.

#include <string>
#include <string_view>
#include <vector>

#include "base/locale_characters.hpp"
#include "console/keys.hpp"

namespace console {

// Decodes bytes, fed in chunks, into the keys typing them would give:
//  - in the C or POSIX locale, each byte is a key of its code, as it stands;
//  - otherwise each character of the locale's character set is one key,
//    mapped to CP437 as a character typed at the terminal is (a glyph of a
//    control code is that glyph, never the control key); a character CP437
//    lacks gives no key, as when it is typed;
//  - ASCII bytes outside a character, and bytes that are not text in the
//    locale, are each a key of their code, as they stand. Inside a
//    character an ASCII byte may be part of it (GB18030, Big5): the
//    locale says.
class TextDecoder {
 public:
  // The locale is the user's character type as the environment gives it
  // (LC_ALL, LC_CTYPE, LANG) when the first byte that is not ASCII comes,
  // whatever the program sets for its screen.
  TextDecoder() = default;
  ~TextDecoder() = default;
  TextDecoder(const TextDecoder&) = delete;
  TextDecoder& operator=(const TextDecoder&) = delete;
  void feed(std::string_view bytes, std::vector<KeyEvent>& out);
  // The end of the text: an unfinished character is its bytes.
  void flush(std::vector<KeyEvent>& out);

 private:
  void take_characters(std::vector<KeyEvent>& out);
  base::LocaleCharacters characters_;
  std::string pending_;  // an unfinished character
};

// The keys of a whole text, as TextDecoder gives them.
std::vector<KeyEvent> keys_of_text(std::string_view text);

// The text as a line entry types it: the keys of keys_of_text that type a
// character, in CP437, a tab as the blanks up to the next multiple of 8
// (counted from `column`, 0 first), the other editing keys left out.
std::string typed_text(std::string_view text, std::size_t column = 0);

}  // namespace console
