// SPDX-License-Identifier: MIT
#include "base/locale_characters.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/locale_setting.hpp"
#include "support/made_locales.hpp"

namespace base {
namespace {

// ASCII is itself in every locale, NUL too: one byte, whatever follows it.
TEST(LocaleCharacters, DecodesAsciiAsItselfInEveryLocale) {
  const testing_support::MadeLocales made({"zh_CN.GB18030", "zh_TW.BIG5"});
  ASSERT_EQ(made.missing(), "") << "localedef could not make them";
  // Set before any Locale is built, since glibc reads LOCPATH when a locale is loaded.
  setenv("LOCPATH", made.path().c_str(), 1);
  for (const char* name : {"C", "C.UTF-8", "zh_CN.GB18030", "zh_TW.BIG5"}) {
    const testing_support::Locale locale(name);
    LocaleCharacters characters;
    for (int byte = 0; byte < 0x80; ++byte) {
      // The second byte, 0x81, can begin a multibyte character in GB18030, so a length of 1 shows
      // that the decoder stopped after the ASCII byte.
      const std::string bytes{static_cast<char>(byte), '\x81'};
      // Starts at a value no ASCII byte gives; starting at 0 would hide a decoder that leaves cp
      // unset for NUL.
      char32_t cp = 0xFFFF;
      EXPECT_EQ(characters.decode(bytes, cp), 1u) << name << " " << byte;
      EXPECT_EQ(cp, static_cast<char32_t>(byte)) << name;
      cp = 0xFFFF;
      EXPECT_EQ(LocaleCharacters::decode_utf8(bytes, cp), 1u) << byte;
      EXPECT_EQ(cp, static_cast<char32_t>(byte));
    }
  }
  unsetenv("LOCPATH");
}

}  // namespace
}  // namespace base
