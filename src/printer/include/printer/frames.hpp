// SPDX-License-Identifier: MIT
#pragma once
// Frames: a 4-byte little-endian length and that many bytes. The program
// sends a queue job's document to its helper in frames, and the raster
// helper writes each JPEG page as one.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace printer {

inline constexpr std::size_t kFrameHeader = 4;

inline void put_frame_length(std::uint32_t length, unsigned char out[kFrameHeader]) {
  for (std::size_t i = 0; i < kFrameHeader; ++i) out[i] = static_cast<unsigned char>(length >> (8 * i));
}

inline std::uint32_t frame_length(const unsigned char in[kFrameHeader]) {
  std::uint32_t length = 0;
  for (std::size_t i = 0; i < kFrameHeader; ++i) length |= static_cast<std::uint32_t>(in[i]) << (8 * i);
  return length;
}

// The frame of `bytes`: its length, then the bytes.
inline std::string framed(std::string_view bytes) {
  std::string frame(kFrameHeader, '\0');
  put_frame_length(static_cast<std::uint32_t>(bytes.size()), reinterpret_cast<unsigned char*>(frame.data()));
  frame.append(bytes);
  return frame;
}

// The whole frames at the start of `bytes`, in order; a frame cut short at
// the end is left out.
inline std::vector<std::string_view> split_frames(std::string_view bytes) {
  std::vector<std::string_view> frames;
  while (bytes.size() >= kFrameHeader) {
    const std::uint32_t length = frame_length(reinterpret_cast<const unsigned char*>(bytes.data()));
    if (length > bytes.size() - kFrameHeader) break;
    frames.push_back(bytes.substr(kFrameHeader, length));
    bytes.remove_prefix(kFrameHeader + length);
  }
  return frames;
}

}  // namespace printer
