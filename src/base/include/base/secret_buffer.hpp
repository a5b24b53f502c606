// SPDX-License-Identifier: MIT
#pragma once
// A secret (a password) kept in one place: a buffer of fixed capacity in
// the object itself, which is never copied or moved, never reallocated,
// and wiped whenever it is cleared and when it goes, where the optimiser
// cannot drop the wiping.

#include <array>
#include <cstddef>
#include <string_view>

namespace base {

class SecretBuffer {
 public:
  // The longest secret, in bytes: what a terminal's password prompt takes.
  static constexpr std::size_t kCapacity = 1023;

  SecretBuffer() = default;
  ~SecretBuffer() { clear(); }
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;
  SecretBuffer(SecretBuffer&&) = delete;
  SecretBuffer& operator=(SecretBuffer&&) = delete;

  // Adds the bytes at the end; false, and nothing added, when they do not
  // all fit.
  bool append(std::string_view bytes);
  // Adds a character in UTF-8, written straight into the buffer; false,
  // and nothing added, when it does not fit whole.
  bool append_utf8(char32_t cp);
  // Removes the last character (a whole UTF-8 sequence, not one byte of
  // it), and wipes its bytes.
  void erase_last_character();
  // Makes the secret `size` bytes long, for a reader to write in place at
  // the pointer; nullptr, and the secret empty, when that does not fit.
  char* resize_for_writing(std::size_t size);
  // Wipes every byte and empties the secret.
  void clear();

  std::string_view view() const { return {bytes_.data(), size_}; }
  // The secret and a NUL after it, for a C interface.
  const char* c_str() const { return bytes_.data(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool full() const { return size_ == kCapacity; }

 private:
  std::array<char, kCapacity + 1> bytes_{};  // always NUL after the secret
  std::size_t size_ = 0;
};

}  // namespace base
