// SPDX-License-Identifier: MIT
// Text from the user decoded as the locale says: the same text gives the
// same keys however it comes, and in the C locale bytes stay bytes.

#include "console/user_text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace console {
namespace {

// Sets LC_ALL for as long as it lives.
class Locale {
 public:
  explicit Locale(const char* name) {
    const char* now = std::getenv("LC_ALL");
    had_ = now != nullptr;
    if (had_) old_ = now;
    setenv("LC_ALL", name, 1);
  }
  ~Locale() {
    if (had_) {
      setenv("LC_ALL", old_.c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }
  Locale(const Locale&) = delete;
  Locale& operator=(const Locale&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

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
