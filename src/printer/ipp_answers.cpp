// SPDX-License-Identifier: MIT
#include "printer/ipp_answers.hpp"

#include <algorithm>
#include <cctype>

namespace printer::ipp {

namespace {

using base::ErrorCode;

// The words CUPS's ipp backend and ippeveprinter give a job that has to
// wait: "The printer is printing another job" and the like.
bool says_printing_another_job(std::string_view words) {
  constexpr std::string_view kBusyWords = "printing another job";
  const auto same = [](char a, char b) {
    // tolower is undefined for a negative char, so each byte goes through unsigned char first.
    // Words with bytes above 127 are then compared without harm.
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  return std::search(words.begin(), words.end(), kBusyWords.begin(), kBusyWords.end(), same) != words.end();
}

// The ceiling for one pause in BusyPauses::next.
constexpr std::chrono::seconds kLongestPause{30};

}  // namespace

ErrorCode error_of(int status) {
  // A busy or unready destination counts as a timeout and a refused user as a permission error.
  // Any status not listed, kInternal among them, becomes DeviceIoError.
  switch (status) {
    case kNotAcceptingJobs:
    case kServiceUnavailable:
    case kBusy:
    case kTimeout: return ErrorCode::DeviceTimeout;
    case kForbidden:
    case kNotAuthenticated:
    case kNotAuthorized:
    case kAuthenticationCanceled: return ErrorCode::PermissionDenied;
    case kNotFound: return ErrorCode::DeviceUnavailable;
    default: return ErrorCode::DeviceIoError;
  }
}

bool unanswered(int status) { return status == kInternal; }

Failure request_failure(int status, std::string words, bool connection_lost) {
  // Only a status that unanswered() recognises lets connection_lost matter. With a real answer the
  // destination's own words are kept.
  if (!unanswered(status)) return {error_of(status), std::move(words)};
  if (connection_lost) return {ErrorCode::DeviceFault, "the connection to the destination was lost"};
  return {ErrorCode::DeviceIoError, "the destination's answer could not be read"};
}

bool answered_busy(int status, std::string_view words, const std::function<bool()>& still_there) {
  // Busy status or busy words settle it without calling still_there. That callback runs just for
  // kServiceUnavailable, where the status alone does not tell a busy printer from one that is
  // gone.
  if (status == kBusy || says_printing_another_job(words)) return true;
  return status == kServiceUnavailable && still_there();
}

BusyPauses::BusyPauses(std::chrono::seconds limit, Clock::time_point now) : give_up_at_(now + limit) {}

std::optional<BusyPauses::Pause> BusyPauses::next(Clock::time_point now) {
  // The cast drops fractions, so with less than a whole second left the wait is over and the
  // caller gets nullopt.
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(give_up_at_ - now);
  if (left <= std::chrono::seconds(0)) return std::nullopt;
  // The last pause is cut to the time left. The second value is true for the first pause alone,
  // because told_ is set straight after.
  const Pause pause{std::min(pause_, left), !told_};
  told_ = true;
  // Each pause is the sum of the two before it, up to the ceiling: with pause_ at 5 and previous_
  // at 3 the pauses run 5, 8, 13, 21, 30. The sum must be taken before previous_ is overwritten.
  const auto following = std::min(pause_ + previous_, kLongestPause);
  previous_ = pause_;
  pause_ = following;
  return pause;
}

JobVerdict job_verdict(int job_state, std::string_view printer_message, std::string_view job_message) {
  if (job_state == kJobCompleted) return {JobOutcome::Printed, {}};
  if (job_state != kJobAborted && job_state != kJobCanceled) return {JobOutcome::Going, {}};
  // A cancelled job is explained by the job's message alone. An aborted one prefers the printer's
  // message and falls back on the job's.
  const std::string_view why = job_state == kJobCanceled  ? job_message
                               : !printer_message.empty() ? printer_message
                                                          : job_message;
  if (!why.empty()) return {JobOutcome::NotPrinted, std::string(why)};
  return {JobOutcome::NotPrinted,
          job_state == kJobCanceled ? "the job was cancelled" : "the destination did not print the job"};
}

Failure document_start_failure(int status, std::string words, bool connection_lost) {
  // No answer at all: the document could not go.
  if (status == kOk || unanswered(status) || connection_lost) return request_failure(kInternal, std::move(words), true);
  return request_failure(status, std::move(words), false);
}

std::optional<Failure> document_answer_failure(bool answered, int status, std::string words) {
  constexpr std::string_view kMayHaveIt =
      "the connection was lost after the whole job was sent; the printer may have it";
  // No answer and no error status still leaves the outcome unknown, so this must come before the
  // test that takes an unfailed status as success.
  if (!answered && !failed(status)) return Failure{ErrorCode::DeviceFault, std::string(kMayHaveIt)};
  if (!failed(status)) return std::nullopt;
  // A refusal for want of a user or password comes with no IPP answer,
  // but is a refusal: the document was not taken.
  const bool wants_a_user = error_of(status) == ErrorCode::PermissionDenied;
  if (unanswered(status) || (!answered && !wants_a_user))
    return Failure{ErrorCode::DeviceFault, std::string(kMayHaveIt)};
  return Failure{error_of(status), std::move(words)};
}

}  // namespace printer::ipp
