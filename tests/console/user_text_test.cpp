// SPDX-License-Identifier: MIT
// Text from the user decoded as the locale says: the same text gives the
// same keys however it comes, and in the C locale bytes stay bytes.

#include "console/user_text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/locale_setting.hpp"
#include "support/made_locales.hpp"

namespace console {
namespace {

using testing_support::Locale;

TEST(UserText, IsDecodedAsTheLocaleSays) {
  const struct {
    const char* what;
    std::string text;
    std::string utf8_typed;  // in C.UTF-8
  } cases[] = {
      {"e acute", "\xc3\xa9X", "\x82X"},
      {"U umlaut", "\xc3\x9c", "\x9a"},
      {"euro, which CP437 lacks",
       "a\xe2\x82\xac"
       "b",
       "ab"},
      {"an emoji", "\xf0\x9f\x98\x80ok", "ok"},
      {"n tilde, u acute",
       "\xc3\xb1"
       "and\xc3\xba",
       "\xa4"
       "and\xa3"},
      {"invalid UTF-8 keeps its bytes", "a\xff\xc3(", "a\xff\xc3("},
      {"a glyph of a control code is typed", "\xe2\x99\xa5", "\x03"},
      {"a tab", "a\tb", "a       b"},
      {"control bytes are keys, not text",
       "a\x1b"
       "b\x03"
       "c",
       "abc"},
  };
  for (const auto& c : cases) {
    {
      const Locale utf8("C.UTF-8");
      EXPECT_EQ(typed_text(c.text), c.utf8_typed) << c.what;
    }
    const Locale plain("C");
    const std::string bytes = typed_text(c.text);
    if (c.text.find('\t') == std::string::npos && c.text.find('\x1b') == std::string::npos) {
      EXPECT_EQ(bytes, c.text) << c.what << ": bytes stay bytes in the C locale";
    }
  }
}

// In a multibyte set other than UTF-8 an ASCII byte may be part of a
// character (GB18030's four-byte forms end in digits, Big5's second bytes
// are letters): the locale says where each character ends, and it gives
// the key that the same character in UTF-8 gives.
TEST(UserText, GB18030AndBig5GiveTheKeysOfUtf8) {
  const testing_support::MadeLocales made({"zh_CN.GB18030", "zh_TW.BIG5"});
  ASSERT_EQ(made.missing(), "") << "localedef could not make them";
  setenv("LOCPATH", made.path().c_str(), 1);
  const struct {
    const char* locale;
    std::string text;
    std::string utf8;
  } cases[] = {
      {"zh_CN.GB18030", "\x81\x30\x87\x32", "\xc3\x84"},              // A umlaut, ends in ASCII digits
      {"zh_CN.GB18030", "x\x81\x30\x8a\x34y", "x\xc3\xa7y"},          // c cedilla between letters
      {"zh_CN.GB18030", "\xa8\x80\xa1\xe3", "\xe2\x96\x88\xc2\xb0"},  // full block, degree
      {"zh_CN.GB18030", "\x81\x1b[2", "\x81\x1b[2"},                  // no character: bytes and keys
      {"zh_TW.BIG5", "\xa3\x55", "\xce\xa3"},                         // Sigma, whose second byte is "U"
      {"zh_TW.BIG5",
       "a\xa2\x69"
       "b",
       "a\xe2\x96\x88"
       "b"},  // full block, "i"
  };
  for (const auto& c : cases) {
    std::string want;
    {
      const Locale utf8("C.UTF-8");
      want = typed_text(c.utf8);
    }
    const Locale locale(c.locale);
    EXPECT_EQ(typed_text(c.text), want) << c.locale << " " << c.utf8;
    // However the text is cut.
    for (std::size_t piece = 1; piece < c.text.size(); ++piece) {
      TextDecoder decoder;
      std::vector<KeyEvent> keys;
      for (std::size_t at = 0; at < c.text.size(); at += piece) decoder.feed(c.text.substr(at, piece), keys);
      decoder.flush(keys);
      EXPECT_EQ(keys, keys_of_text(c.text)) << c.locale << " " << c.utf8 << ", in pieces of " << piece;
    }
  }
  unsetenv("LOCPATH");
}

TEST(UserText, ACharacterCutAcrossChunksIsOneKey) {
  const Locale utf8("C.UTF-8");
  TextDecoder decoder;
  std::vector<KeyEvent> keys;
  decoder.feed("\xc3", keys);
  EXPECT_TRUE(keys.empty()) << "waits for the rest";
  decoder.feed(
      "\xa9"
      "a\xe2\x82",
      keys);
  decoder.flush(keys);
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0], KeyEvent::character(0x82));
  EXPECT_EQ(keys[1], KeyEvent::character('a'));
  EXPECT_EQ(keys[2], KeyEvent::character(0xe2)) << "an unfinished character at the end is its bytes";
  EXPECT_EQ(keys[3], KeyEvent::character(0x82));
}

}  // namespace
}  // namespace console
