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
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  return std::search(words.begin(), words.end(), kBusyWords.begin(), kBusyWords.end(), same) != words.end();
}

constexpr std::chrono::seconds kLongestPause{30};

}  // namespace

ErrorCode error_of(int status) {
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

bool answered_busy(int status, std::string_view words, const std::function<bool()>& still_there) {
  if (status == kBusy || says_printing_another_job(words)) return true;
  return status == kServiceUnavailable && still_there();
}

BusyPauses::BusyPauses(std::chrono::seconds limit, Clock::time_point now) : give_up_at_(now + limit) {}

std::optional<BusyPauses::Pause> BusyPauses::next(Clock::time_point now) {
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(give_up_at_ - now);
  if (left <= std::chrono::seconds(0)) return std::nullopt;
  const Pause pause{std::min(pause_, left), !told_};
  told_ = true;
  const auto following = std::min(pause_ + previous_, kLongestPause);
  previous_ = pause_;
  pause_ = following;
  return pause;
}

JobVerdict job_verdict(int job_state, std::string_view printer_message, std::string_view job_message) {
  if (job_state == kJobCompleted) return {JobOutcome::Printed, {}};
  if (job_state != kJobAborted && job_state != kJobCanceled) return {JobOutcome::Going, {}};
  const std::string_view why = !printer_message.empty() ? printer_message : job_message;
  return {JobOutcome::NotPrinted, why.empty() ? "the destination did not print the job" : std::string(why)};
}

Failure document_start_failure(int status, std::string words) {
  return {status == kOk ? ErrorCode::DeviceFault : error_of(status), std::move(words)};
}

std::optional<Failure> document_answer_failure(bool answered, int status, std::string words) {
  constexpr std::string_view kMayHaveIt =
      "the connection was lost after the whole job was sent; the printer may have it";
  if (!answered && !failed(status)) return Failure{ErrorCode::DeviceFault, std::string(kMayHaveIt)};
  if (!failed(status)) return std::nullopt;
  if (status == kInternal || !answered) return Failure{ErrorCode::DeviceFault, std::string(kMayHaveIt) + ": " + words};
  return Failure{error_of(status), std::move(words)};
}

}  // namespace printer::ipp
