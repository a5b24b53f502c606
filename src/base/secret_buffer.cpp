// SPDX-License-Identifier: MIT
#include "base/secret_buffer.hpp"

#include <string.h>

namespace base {

bool SecretBuffer::append(std::string_view bytes) {
  if (bytes.size() > kCapacity - size_) return false;
  bytes.copy(bytes_.data() + size_, bytes.size());
  size_ += bytes.size();
  bytes_[size_] = '\0';
  return true;
}

bool SecretBuffer::append_utf8(char32_t cp) {
  const std::size_t length = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  if (cp > 0x10FFFF || length > kCapacity - size_) return false;
  char* out = bytes_.data() + size_;
  if (length == 1) {
    out[0] = static_cast<char>(cp);
  } else {
    // The lead byte's marks, then six bits in each continuation byte.
    static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    for (std::size_t i = length - 1; i > 0; --i) {
      out[i] = static_cast<char>(0x80 | (cp & 0x3F));
      cp >>= 6;
    }
    out[0] = static_cast<char>(kLead[length] | cp);
  }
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
