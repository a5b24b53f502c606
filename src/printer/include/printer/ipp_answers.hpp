// SPDX-License-Identifier: MIT
#pragma once
// What a destination's IPP answers mean for a job: the program's error for
// a refused request, whether a refusal means the destination is busy and
// how long it is waited for, and whether a job printed. The print-queue
// helper asks libcups; these decide what the answers mean.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error_codes.hpp"

namespace printer::ipp {

// The IPP status codes the job tells apart (RFC 8011, and libcups's own
// from 0x1000).
inline constexpr int kOk = 0x0000;
inline constexpr int kLastSuccess = 0x0007;  // successful-ok-events-complete
inline constexpr int kForbidden = 0x0401;
inline constexpr int kNotAuthenticated = 0x0402;
inline constexpr int kNotAuthorized = 0x0403;
inline constexpr int kTimeout = 0x0405;
inline constexpr int kNotFound = 0x0406;
inline constexpr int kDocumentFormatNotSupported = 0x040A;
inline constexpr int kInternal = 0x0500;
inline constexpr int kServiceUnavailable = 0x0502;
inline constexpr int kNotAcceptingJobs = 0x0506;
inline constexpr int kBusy = 0x0507;
inline constexpr int kAuthenticationCanceled = 0x1000;

// Job states (job-state) and the printer state (printer-state) that matter.
inline constexpr int kJobCanceled = 7;
inline constexpr int kJobAborted = 8;
inline constexpr int kJobCompleted = 9;
inline constexpr int kPrinterStopped = 5;

constexpr bool failed(int status) { return status > kLastSuccess; }

// The program's error for a request the destination refused: not ready
// (24) for a destination that cannot take the job now, no permission (70)
// for one that wants a user it does not have, no such destination (68),
// and a device I/O error (57) for every other refusal.
base::ErrorCode error_of(int status);

// A failure, in the program's error and the destination's words.
struct Failure {
  base::ErrorCode error = base::ErrorCode::None;
  std::string words;
};

// libcups gives a request that got no IPP answer a status of its own
// (kInternal) and the words of whatever call failed last ("Success", "No
// such file or directory"), which say nothing of what happened. Such a
// failure is told as what happened: the connection to the destination lost
// (a write fault, 25), or an answer that could not be read (57). Any other
// failure is the destination's refusal, in its own words.
bool unanswered(int status);
Failure request_failure(int status, std::string words, bool connection_lost);

// Whether a refused request means that the destination is busy (printing
// another job, or not able to take one now), so that it is asked again. A
// destination that is not there at all is not busy: `still_there` is asked
// for a service-unavailable answer only.
bool answered_busy(int status, std::string_view words, const std::function<bool()>& still_there);

// The pauses between the tries of a busy destination, as CUPS's ipp
// backend makes them: each the sum of the two before it (1, 1, 2, 3, 5 ...
// seconds), at most half a minute, until the limit is over.
class BusyPauses {
 public:
  using Clock = std::chrono::steady_clock;
  BusyPauses(std::chrono::seconds limit, Clock::time_point now);

  struct Pause {
    std::chrono::seconds length{0};
    bool tell = false;  // the first pause: the user is told, once
  };
  // The pause before the next try; none once the limit is over.
  std::optional<Pause> next(Clock::time_point now);

 private:
  Clock::time_point give_up_at_;
  std::chrono::seconds pause_{1};
  std::chrono::seconds previous_{0};
  bool told_ = false;
};

// What the destination says of a job.
enum class JobOutcome { Going, Printed, NotPrinted };
struct JobVerdict {
  JobOutcome outcome = JobOutcome::Going;
  std::string why;  // of a job that did not print, in the destination's words
};
// The job's state in an answer about it, with the two messages that may
// say why (job-printer-state-message, job-state-message): a job the
// destination aborted or cancelled did not print, a completed one did. A
// job cancelled is told by its own message, never by its printer's: the
// printer goes on, the job does not; one aborted by its printer's first.
JobVerdict job_verdict(int job_state, std::string_view printer_message, std::string_view job_message);

// The failure of a request that starts a document (Send-Document): a
// connection that failed, or was lost, before any IPP answer is a write
// fault.
Failure document_start_failure(int status, std::string words, bool connection_lost);

// The failure that the answer to a whole document is, if it is one:
// `answered` is false when no answer could be read. A connection lost
// then leaves the job with the destination, which may print it; a
// refusal for want of a user or password (an HTTP answer, no IPP one) is
// no permission. Nothing when the destination took the document; the job's
// state in its answer then says whether it printed.
std::optional<Failure> document_answer_failure(bool answered, int status, std::string words);

}  // namespace printer::ipp
