#pragma once
// How the program and its print-queue helper (vellomar-cups) talk. The
// helper is the only part of the program that links the print service's
// library, so that only runs that print to a queue pay for loading it.
//
//   vellomar-cups [--text] [--width=80|132] [--title=TITLE] [--] QUEUE
//
// QUEUE "" is the system's default destination. The helper creates one job
// and starts its one document, then reads the document from its standard
// input as frames: a 4-byte little-endian length and that many bytes. A
// frame of length 0 finishes the document; an input that ends before it
// (the program died) cancels the job, as does a failure while sending.
//
// On descriptor 3 it answers with two-byte records, a kind and a value:
// Ready (0) once the document is started, Done (0) once the document was
// accepted, or Failed and the program's error number (24 not ready, 25
// write fault, 57 any other failure, 68 no such queue, 70 not allowed),
// after which it sends nothing more and exits.

#include <cstdint>

namespace banner::queue_protocol {

enum class Record : std::uint8_t { Ready = 'R', Done = 'D', Failed = 'E' };

inline constexpr int kStatusDescriptor = 3;
inline constexpr std::uint32_t kMaxFrame = 1U << 20;

inline void put_length(std::uint32_t length, unsigned char out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(length >> (8 * i));
}

inline std::uint32_t get_length(const unsigned char in[4]) {
  std::uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= static_cast<std::uint32_t>(in[i]) << (8 * i);
  return length;
}

}  // namespace banner::queue_protocol
