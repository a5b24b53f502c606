// SPDX-License-Identifier: MIT
#include "base/secret_buffer.hpp"

#include <string.h>

#include "base/text.hpp"

namespace base {

bool SecretBuffer::append(std::string_view bytes) {
  if (bytes.size() > kCapacity - size_) return false;
  bytes.copy(bytes_.data() + size_, bytes.size());
  size_ += bytes.size();
  bytes_[size_] = '\0';
  return true;
}

bool SecretBuffer::append_utf8(char32_t cp) {
  // Encoded in place: no copy of the secret's character is made elsewhere.
  const std::size_t length = put_utf8(cp, bytes_.data() + size_, kCapacity - size_);
  if (length == 0) return false;
  size_ += length;
  bytes_[size_] = '\0';
  return true;
}

void SecretBuffer::erase_last_character() {
  while (size_ > 0) {
    const auto byte = static_cast<unsigned char>(bytes_[--size_]);
    bytes_[size_] = '\0';
    if ((byte & 0xC0) != 0x80) return;
  }
}

char* SecretBuffer::resize_for_writing(std::size_t size) {
  clear();
  if (size > kCapacity) return nullptr;
  size_ = size;
  return bytes_.data();
}

void SecretBuffer::clear() {
  // The whole buffer: a longer secret before may have left bytes past the
  // end of this one.
  explicit_bzero(bytes_.data(), bytes_.size());
  size_ = 0;
}

}  // namespace base
