// SPDX-License-Identifier: MIT
// A secret in one place, wiped on every path.

#include "base/secret_buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <type_traits>

namespace base {
namespace {

// Pins how a secret is held in one fixed buffer: appends that fit whole or change nothing, erasing
// by character, and wiping of bytes no longer in use. The wiping tests keep a raw pointer into the
// buffer and read through it after the change, so they rely on the bytes staying where they are.
// The checks here refuse copies and moves at compile time, as either would leave a second set of
// bytes to wipe.
static_assert(!std::is_copy_constructible_v<SecretBuffer> && !std::is_move_constructible_v<SecretBuffer> &&
                  !std::is_copy_assignable_v<SecretBuffer> && !std::is_move_assignable_v<SecretBuffer>,
              "a secret is never copied or moved");

bool all_zero(const char* bytes, std::size_t size) {
  return std::all_of(bytes, bytes + size, [](char c) { return c == '\0'; });
}

TEST(SecretBuffer, HoldsUpToItsCapacityAndNoMore) {
  SecretBuffer secret;
  EXPECT_TRUE(secret.append("open "));
  EXPECT_TRUE(secret.append("sesame"));
  EXPECT_EQ(secret.view(), "open sesame");
  EXPECT_STREQ(secret.c_str(), "open sesame");
  const std::string rest(SecretBuffer::kCapacity - secret.size(), 'x');
  EXPECT_FALSE(secret.append(rest + "y")) << "one byte too many";
  EXPECT_EQ(secret.view(), "open sesame") << "nothing of it was added";
  EXPECT_TRUE(secret.append(rest));
  EXPECT_TRUE(secret.full());
  EXPECT_FALSE(secret.append("z"));
  EXPECT_EQ(secret.c_str()[SecretBuffer::kCapacity], '\0');
  // A size beyond the capacity gives null and also empties the secret, so the old contents do not
  // survive a refused resize.
  EXPECT_EQ(secret.resize_for_writing(SecretBuffer::kCapacity + 1), nullptr);
  EXPECT_TRUE(secret.empty());
}

TEST(SecretBuffer, TakesCharactersInUtf8WholeOrNotAtAll) {
  SecretBuffer secret;
  for (const char32_t cp : {U'a', U'\u00e9', U'\u20ac', U'\U0001F600'}) EXPECT_TRUE(secret.append_utf8(cp));
  EXPECT_EQ(secret.view(), "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
  // One past U+10FFFF, the last code point, so there is nothing to encode.
  EXPECT_FALSE(secret.append_utf8(0x110000));
  SecretBuffer nearly_full;
  nearly_full.append(std::string(SecretBuffer::kCapacity - 2, 'x'));
  EXPECT_FALSE(nearly_full.append_utf8(U'\u20ac')) << "three bytes in a room of two";
  EXPECT_EQ(nearly_full.size(), SecretBuffer::kCapacity - 2);
  EXPECT_TRUE(nearly_full.append_utf8(U'\u00e9'));
  EXPECT_TRUE(nearly_full.full());
}

TEST(SecretBuffer, ErasesWholeCharacters) {
  SecretBuffer secret;
  secret.append("ab\xc3\xa9\xe2\x82\xac");  // a, b, é, €
  secret.erase_last_character();
  EXPECT_EQ(secret.view(), "ab\xc3\xa9");
  secret.erase_last_character();
  EXPECT_EQ(secret.view(), "ab");
  const char* bytes = secret.c_str();
  // After "ab" come the two bytes of é and the three of €, five in all.
  EXPECT_TRUE(all_zero(bytes + 2, 5)) << "the erased bytes are wiped";
  secret.erase_last_character();
  secret.erase_last_character();
  // The second erase already emptied the secret; this one must leave it empty.
  secret.erase_last_character();
  EXPECT_TRUE(secret.empty());
}

// The bytes themselves are wiped, not only forgotten: when the secret is
// cleared, written over in place, and when it goes.
TEST(SecretBuffer, IsWipedWhenClearedAndWhenItGoes) {
  SecretBuffer secret;
  secret.append("a long secret that was typed first");
  const char* bytes = secret.c_str();
  secret.clear();
  EXPECT_TRUE(all_zero(bytes, SecretBuffer::kCapacity + 1));

  secret.append("a long secret that was typed first");
  // The size becomes 3 at once, so the bytes copied in below show up in view() with no further
  // call.
  char* in_place = secret.resize_for_writing(3);
  ASSERT_NE(in_place, nullptr);
  EXPECT_TRUE(all_zero(in_place, SecretBuffer::kCapacity + 1)) << "no rest of the longer one";
  std::copy_n("abc", 3, in_place);
  EXPECT_EQ(secret.view(), "abc");
  EXPECT_STREQ(secret.c_str(), "abc");

  // Raw storage outlives the object built in it, so its bytes can still be read after the explicit
  // destructor call.
  alignas(SecretBuffer) unsigned char storage[sizeof(SecretBuffer)];
  auto* gone = new (storage) SecretBuffer;
  gone->append("sesame");
  gone->~SecretBuffer();
  const std::string left(reinterpret_cast<const char*>(storage), sizeof storage);
  EXPECT_EQ(left.find("sesame"), std::string::npos) << "wiped when it went";
}

}  // namespace
}  // namespace base
