#pragma once
// How the printer library and its print-queue helper (vellomar-cups) talk;
// private to the two. The helper is the only part of the program that
// links the print service's library, so that only runs that print to a
// queue pay for loading it.
//
//   vellomar-cups [--format=auto|raw|text|pdf] [--media=NAME] [--width=80|132]
//                 [--title=TITLE] [--] QUEUE
//
// QUEUE "" is the system's default destination; ipp://... or ipps://... is a
// printer by its own address, with no queue. The helper creates one job
// and starts its one document, then reads the document from its standard
// input as frames: a 4-byte little-endian length and that many bytes. A
// frame of length 0 finishes the document; an input that ends before it
// (the program died) cancels the job, as does a failure while sending.
//
// On descriptor 3 it answers with two-byte records, a kind and a value:
// Ready (0) once the document is started, Done (0) once the document was
// accepted, or Failed and the error number (base::ErrorCode) of what went
// wrong, after which it sends nothing more and exits; its exit closes
// descriptor 3. A Failed record may come after a Note: its value is the
// length of the text that follows it, the failure in the destination's
// words.

#include <cstddef>
#include <cstdint>

#include "base/error_codes.hpp"

namespace printer::queue_protocol {

enum class Record : std::uint8_t { Ready = 'R', Done = 'D', Failed = 'E', Note = 'N' };

inline constexpr int kStatusDescriptor = 3;
inline constexpr std::uint32_t kMaxFrame = 1U << 20;
inline constexpr std::size_t kMaxNote = 255;

// The errors a Failed record carries.
inline constexpr base::ErrorCode kNotReady = base::ErrorCode::DeviceTimeout;  // no scheduler, a closed queue
inline constexpr base::ErrorCode kWriteFault = base::ErrorCode::DeviceFault;  // the job could not be sent
inline constexpr base::ErrorCode kOtherFailure = base::ErrorCode::DeviceIoError;
inline constexpr base::ErrorCode kNoSuchQueue = base::ErrorCode::DeviceUnavailable;
inline constexpr base::ErrorCode kNotAllowed = base::ErrorCode::PermissionDenied;

inline void put_length(std::uint32_t length, unsigned char out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(length >> (8 * i));
}

inline std::uint32_t get_length(const unsigned char in[4]) {
  std::uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= static_cast<std::uint32_t>(in[i]) << (8 * i);
  return length;
}

}  // namespace printer::queue_protocol
