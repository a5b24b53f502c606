// SPDX-License-Identifier: MIT
#pragma once
// How the printer library and its print-queue helper (vellomar-cups) talk;
// private to the two. The helper is the only part of the program that
// links the print service's library, so that only runs that print to a
// queue pay for loading it.
//
//   vellomar-cups [--format=auto|raw|text|pdf] [--media=NAME] [--width=80|132]
//                 [--title=TITLE] [--copies=N] [--busy-limit=SECONDS]
//                 [--wait] [--] DESTINATION
//
// DESTINATION "" is the default destination; NAME or NAME/INSTANCE is a
// queue, a class, an instance of one, or a printer that DNS-SD found on the
// network with no queue yet (the print service makes a temporary queue for
// it), each as libcups's destination API finds them for lp. ipp://... or
// ipps://... is a printer by its own address, DNS-SD service addresses
// ("..._ipp._tcp.local/") included, which the helper reaches directly.
//
// The helper creates the job (Create-Job) and starts its one document
// before it says Ready. A destination that is busy is asked again, with
// growing pauses, for up to --busy-limit seconds (ten minutes by default).
// With --wait, once the destination has the job, the helper follows it
// until it is printed (completed), aborted or cancelled.
//
// From the program, on the helper's standard input, come frames: a 4-byte
// little-endian length and that many bytes.
//  - Before Ready, a frame answers a Password record: "P" and the password,
//    or "X" alone when the user gave up.
//  - After Ready, frames carry the document; a frame of length 0 finishes
//    it. An input that ends before that (the program died, or the user gave
//    up waiting) cancels the job, as does a failure while sending; nothing
//    half-sent stays with the destination.
//
// On descriptor 3 the helper answers with two-byte records, a kind and a
// value. A Note's value is the length of the text that follows it; the text
// belongs to the record after it.
//  - Busy (0): the destination is busy; the helper waits and asks again.
//  - Password (0): the destination wants a password; the Note before it is
//    the prompt ("Password for USER on HOST? "). One frame answers it.
//  - Ready (0): the job exists and takes its document.
//  - Notice (0): the Note before it says, in words, that the printer
//    cannot print now (out of paper, a queue stopped ...); the job goes on.
//  - Sent (0): the whole document went; the destination's answer follows,
//    however long it takes.
//  - Following (0): with --wait, the destination has the job, and the
//    helper follows it; Done once it is printed. An input that ends
//    meanwhile (the user stopped waiting) ends the helper, not the job.
//  - Done (0): the destination accepted the job.
//  - Failed (the error number, base::ErrorCode), with a Note in the
//    destination's words when it gave them; after it the helper sends
//    nothing more and exits.
// The helper's exit closes descriptor 3.

#include <cstddef>
#include <cstdint>

#include "base/error_codes.hpp"

namespace printer::queue_protocol {

enum class Record : std::uint8_t {
  Ready = 'R',
  Busy = 'B',
  Password = 'W',
  Notice = 'T',
  Sent = 'S',
  Following = 'F',
  Done = 'D',
  Failed = 'E',
  Note = 'N',
};

// The first byte of a frame that answers a Password record.
inline constexpr char kPasswordGiven = 'P';
inline constexpr char kPasswordRefused = 'X';

inline constexpr int kStatusDescriptor = 3;
inline constexpr std::uint32_t kMaxFrame = 1U << 20;
inline constexpr std::size_t kMaxNote = 255;
// How long a busy destination is waited for, unless the program says.
inline constexpr int kDefaultBusyLimitSeconds = 600;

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
