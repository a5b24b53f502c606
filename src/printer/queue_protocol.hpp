// SPDX-License-Identifier: MIT
#pragma once
// How the printer library and its print-queue helper (vellomar-cups) talk;
// private to the two. The helper is the only part of the program that
// links the print service's library, so that only runs that print to a
// queue pay for loading it.
//
//   vellomar-cups [--format=auto|raw|text|pdf] [--media=NAME] [--copies=N]
//                 [--busy-limit=SECONDS] [--wait] [--ahead] [--] DESTINATION
//
// The job's own options come later, in its frame (below): --title=TITLE,
// --width=80|132 and --sign (the document's lines are a sign's, and its
// pages are drawn as a sign's: the page helpers' --sign).
//
//   vellomar-cups --media-size=NAME
//
// The second form prints the PWG name and size (in hundredths of a
// millimetre) of a medium that libcups knows by NAME, as "PWG-NAME WIDTH
// LENGTH", and exits with 0; with 1 for a name it does not know. It sends
// no job and speaks no protocol.
//
// DESTINATION "" is the default destination; NAME or NAME/INSTANCE is a
// queue, a class, an instance of one, or a printer that DNS-SD found on the
// network with no queue yet (the print service makes a temporary queue for
// it), each as libcups's destination API finds them for lp. ipp://... or
// ipps://... is a printer by its own address, DNS-SD service addresses
// ("..._ipp._tcp.local/") included, which the helper reaches directly.
//
// The program starts the helper as soon as it knows the destination, so
// that loading libcups and the first requests go on while the program does
// its own work. The helper finds the destination and asks it about itself,
// then waits for the job's frame, says Connected, creates the job
// (Create-Job), starts its one document and says Ready. A destination that
// is busy is asked again, with growing pauses, for up to --busy-limit
// seconds (ten minutes by default). With --wait, once the destination has
// the job, the helper follows it until it is printed (completed), aborted
// or cancelled.
//
// Asking a printer that DNS-SD found with no queue about itself makes the
// print service's temporary queue for it. With --ahead (the helper is
// started ahead of a job that may never come: the menu's next print) the
// helper changes nothing at the print service or the printer before the
// job's frame: such a printer is found, and asked about itself only once
// the job comes.
//
// From the program, on the helper's standard input, come frames: a 4-byte
// little-endian length and that many bytes (printer/frames.hpp).
//  - First the job's frame: "J" and the job's own options, each ended by a
//    NUL. A helper that never gets it has created no job (with --ahead, it
//    has changed nothing at all), and may simply be ended.
//  - Before Ready, a frame answers a Password record: "P" and the password,
//    or "X" alone when the user gave up. (The job's frame may come before
//    the answer to a question asked before it.)
//  - After Ready, frames carry the document; a frame of length 0 finishes
//    it.
//  - The input's end, at any time, ends the helper: the program went away,
//    or the user gave up. A job that was created and has not had all of its
//    document is then cancelled, as it is after a failure while sending;
//    nothing half-sent stays with the destination. A job that has is left
//    to print (the user stopped waiting for it). The helper looks for it
//    at least once a second in every wait, and makes no request after it
//    but the cancel. The program does not wait for it; one still there
//    past the program's time-out is killed when the program next looks.
//
// On descriptor 3 the helper answers with two-byte records, a kind and a
// value, in this order: Connected, then Job and Ready, then Sent, then
// Following (with --wait), then Done. JPEG pages to a printer that takes
// one document a job go as a job a page: after the first page's Sent, each
// further page's job says Page, Job, Ready and Sent in turn. Busy,
// Password, Notice and Alive come wherever they are described below, and
// Failed at any time, as the last. Words (N) come first when a record has
// them: its value is the length of the text that follows it (at most 255
// bytes), and the text belongs to the record after it.
//  - Connected (0): the destination is found and has said what it takes;
//    the job is being created.
//  - Password (0): before the first Ready, the destination wants a
//    password; its Words are the prompt ("Password for USER on HOST? ").
//    One frame answers it.
//  - Busy (0): the destination is busy; the helper waits and asks again.
//    It comes as a job is created: the first, before Ready, and each
//    page's job after Page, which waits its turn as the first did.
//  - Job (0): the destination created a job; its Words are the job's
//    request id as lp gives it: "office-42" through a queue, the printer's
//    own job id ("42") by its address. One for each page's job too.
//  - Page (the page's number, 2 on, at most 255): the job of the next page
//    is being created; what follows is as for the first job.
//  - Ready (0): the job exists and takes its document.
//  - Alive (0): the helper is at work, with nothing to say yet: it makes
//    the pages (about once a second while the page helper works), sends
//    them (at most once a second, as pieces of the document go), or
//    follows the jobs (once each time it asked after them).
//  - Notice (0): its Words say that the printer cannot print now (out of
//    paper, a queue stopped ...); the job goes on. It may come at any time.
//  - Sent (0): the whole document (of the job, or of the page's job) went;
//    the destination's answer follows, however long it takes.
//  - Following (0): with --wait, the destination has the job (or each
//    page's job), and the helper follows it; Done once all is printed.
//  - Done (0): the destination accepted the job (with --wait: printed it).
//  - Failed (the error number, base::ErrorCode), with Words in the
//    destination's words when it gave them; after it the helper sends
//    nothing more and exits.
// The helper's exit closes descriptor 3.

#include <cstddef>
#include <cstdint>

#include "base/error_codes.hpp"
#include "printer/frames.hpp"

namespace printer::queue_protocol {

enum class Record : std::uint8_t {
  Connected = 'C',
  Ready = 'R',
  Job = 'J',
  Page = 'P',
  Alive = 'A',
  Busy = 'B',
  Password = 'W',
  Notice = 'T',
  Sent = 'S',
  Following = 'F',
  Done = 'D',
  Failed = 'E',
  Words = 'N',
};

// The first byte of the job's frame.
inline constexpr char kJobFrame = 'J';
// The first byte of a frame that answers a Password record.
inline constexpr char kPasswordGiven = 'P';
inline constexpr char kPasswordRefused = 'X';

inline constexpr int kStatusDescriptor = 3;
inline constexpr std::uint32_t kMaxFrame = 1U << 20;
inline constexpr std::size_t kMaxWords = 255;
// How long a busy destination is waited for, unless the program says.
inline constexpr int kDefaultBusyLimitSeconds = 600;

// The errors a Failed record carries.
inline constexpr base::ErrorCode kNotReady = base::ErrorCode::DeviceTimeout;  // no scheduler, a closed queue
inline constexpr base::ErrorCode kWriteFault = base::ErrorCode::DeviceFault;  // the job could not be sent
inline constexpr base::ErrorCode kOtherFailure = base::ErrorCode::DeviceIoError;
inline constexpr base::ErrorCode kNoSuchQueue = base::ErrorCode::DeviceUnavailable;
inline constexpr base::ErrorCode kNotAllowed = base::ErrorCode::PermissionDenied;

}  // namespace printer::queue_protocol
