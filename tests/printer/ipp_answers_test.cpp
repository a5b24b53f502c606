// SPDX-License-Identifier: MIT
// What a destination's IPP answers mean for a job.

#include "printer/ipp_answers.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace printer::ipp {
namespace {

using base::ErrorCode;
using namespace std::chrono_literals;

// Checks how IPP status codes, the texts that come with them and a few flags are turned into error
// codes, busy answers, pauses, job verdicts and messages. The first tests sort a bare status into
// success, an error or busy, and then step the pause counter through times computed from one
// start. The later ones weigh a status against its text: for a finished job, for a request with no
// answer, and for the start and end of a document. No test depends on what another did before it.
TEST(IppAnswers, ARefusedRequestIsTheProgramsError) {
  const struct {
    int status;
    ErrorCode error;
  } cases[] = {
      {kNotAcceptingJobs, ErrorCode::DeviceTimeout},
      {kServiceUnavailable, ErrorCode::DeviceTimeout},
      {kBusy, ErrorCode::DeviceTimeout},
      {kTimeout, ErrorCode::DeviceTimeout},
      {kForbidden, ErrorCode::PermissionDenied},
      {kNotAuthenticated, ErrorCode::PermissionDenied},
      {kNotAuthorized, ErrorCode::PermissionDenied},
      {kAuthenticationCanceled, ErrorCode::PermissionDenied},
      {kNotFound, ErrorCode::DeviceUnavailable},
      {kDocumentFormatNotSupported, ErrorCode::DeviceIoError},
      {kInternal, ErrorCode::DeviceIoError},
      {0x0400, ErrorCode::DeviceIoError},
  };
  // The status is shown in hex when a case fails, as IPP statuses are written: 0x0400 would
  // otherwise read 1024.
  for (const auto& c : cases) EXPECT_EQ(error_of(c.status), c.error) << std::hex << c.status;
  // Success is a range: kLastSuccess is still inside it and the next number is the first failure,
  // so a test for kOk alone would not do.
  EXPECT_FALSE(failed(kOk));
  EXPECT_FALSE(failed(kLastSuccess));
  EXPECT_TRUE(failed(kLastSuccess + 1));
}

// Busy is what the destination says it is, in its status or its words; a
// service that is unavailable is busy only while it is still there.
TEST(IppAnswers, ABusyDestinationIsToldApartFromOneThatIsNotThere) {
  // Both callbacks count their calls and differ only in the answer, so the count tells whether the
  // destination was asked at all.
  int asked = 0;
  const auto there = [&] { return ++asked, true; };
  const auto gone = [&] { return ++asked, false; };
  EXPECT_TRUE(answered_busy(kBusy, "", gone));
  EXPECT_TRUE(answered_busy(kNotAcceptingJobs, "The printer is printing another job.", gone));
  // This status does not mean busy by itself; the words alone decide, in capitals too.
  EXPECT_TRUE(answered_busy(0x0400, "PRINTING ANOTHER JOB", gone));
  EXPECT_EQ(asked, 0) << "a destination that says so is not asked again";
  EXPECT_TRUE(answered_busy(kServiceUnavailable, "", there));
  EXPECT_FALSE(answered_busy(kServiceUnavailable, "", gone));
  EXPECT_EQ(asked, 2);
  // The same status was busy above with other words. Without them it is not, even where the
  // callback would answer true.
  EXPECT_FALSE(answered_busy(kNotAcceptingJobs, "Not accepting jobs.", there));
  EXPECT_FALSE(answered_busy(kNotFound, "", there));
  EXPECT_EQ(asked, 2) << "only service-unavailable asks whether the destination is there";
}

// 1, 1, 2, 3, 5 ... seconds up to half a minute, the user told at the
// first only, and no pause at all once the limit is reached.
TEST(IppAnswers, BusyPausesGrowUpToHalfAMinuteUntilTheLimit) {
  const auto start = BusyPauses::Clock::now();
  BusyPauses pauses(600s, start);
  std::vector<long> lengths;
  std::vector<bool> told;
  auto now = start;
  // Eleven pauses add up to 144 seconds, far inside the limit of 600, so only the growth and the
  // cap show here. After 13 and 21 would come 34, which is cut to 30.
  for (int i = 0; i < 11; ++i) {
    const auto pause = pauses.next(now);
    // ASSERT and not EXPECT, because the pause is dereferenced next and an empty optional has no
    // value to read.
    ASSERT_TRUE(pause.has_value());
    lengths.push_back(static_cast<long>(pause->length.count()));
    told.push_back(pause->tell);
    // The clock moves on by exactly the pause, as for a caller that sleeps it out; the test itself
    // never sleeps.
    now += pause->length;
  }
  EXPECT_EQ(lengths, (std::vector<long>{1, 1, 2, 3, 5, 8, 13, 21, 30, 30, 30}));
  EXPECT_EQ(told, (std::vector<bool>{true, false, false, false, false, false, false, false, false, false, false}));

  BusyPauses short_limit(10s, start);
  // Half a second is left, which is 0 in whole seconds. A pause of 0 would let a caller retry with
  // no wait between.
  EXPECT_FALSE(short_limit.next(start + 9500ms).has_value()) << "less than a second left: no pause of nothing";
  EXPECT_FALSE(short_limit.next(start + 10s).has_value()) << "the limit reached";
  BusyPauses near_limit(10s, start);
  // Two seconds are left, so the first pause of one second still fits.
  EXPECT_EQ(near_limit.next(start + 8s)->length, 1s);
  BusyPauses none(0s, start);
  EXPECT_FALSE(none.next(start).has_value()) << "a limit of 0 waits not at all";
}

TEST(IppAnswers, AJobThatWasAbortedOrCancelledDidNotPrint) {
  EXPECT_EQ(job_verdict(kJobCompleted, "", "").outcome, JobOutcome::Printed);
  // A job in one of these states is not finished, whatever the two texts say.
  for (const int going : {3, 4, 5, 6}) EXPECT_EQ(job_verdict(going, "x", "y").outcome, JobOutcome::Going) << going;
  for (const int state : {kJobAborted, kJobCanceled}) {
    EXPECT_EQ(job_verdict(state, "Out of paper", "Job stopped").outcome, JobOutcome::NotPrinted);
    EXPECT_EQ(job_verdict(state, "", "Job stopped").why, "Job stopped");
  }
  EXPECT_EQ(job_verdict(kJobAborted, "Out of paper", "Job aborted").why, "Out of paper") << "the printer's words first";
  EXPECT_EQ(job_verdict(kJobAborted, "", "").why, "the destination did not print the job");
  // A job cancelled during --wait: its own reason, not what its queue says
  // meanwhile.
  EXPECT_EQ(job_verdict(kJobCanceled, "Printing page 1", "Canceled by root").why, "Canceled by root");
  // With no reason of its own, a cancelled job gets fixed words; the first text is passed over
  // here too, unlike for an aborted job.
  EXPECT_EQ(job_verdict(kJobCanceled, "Printing page 1", "").why, "the job was cancelled");
}

// A request that got no IPP answer is told by what happened, never in the
// words of another call's errno.
TEST(IppAnswers, ARequestWithNoAnswerIsToldByWhatHappened) {
  // The same status gives two results, and the last argument decides: true means a lost
  // connection, false an unreadable answer. Both texts passed in are dropped.
  const Failure lost = request_failure(kInternal, "Success", true);
  EXPECT_EQ(lost.error, ErrorCode::DeviceFault);
  EXPECT_EQ(lost.words, "the connection to the destination was lost");
  const Failure unread = request_failure(kInternal, "No such file or directory", false);
  EXPECT_EQ(unread.error, ErrorCode::DeviceIoError);
  EXPECT_EQ(unread.words, "the destination's answer could not be read");
  // A real refusal keeps its own words, and the flag that meant a lost connection above changes
  // nothing.
  const Failure refused = request_failure(kNotAuthorized, "Forbidden", true);
  EXPECT_EQ(refused.error, ErrorCode::PermissionDenied);
  EXPECT_EQ(refused.words, "Forbidden");
  EXPECT_TRUE(unanswered(kInternal));
  EXPECT_FALSE(unanswered(kServiceUnavailable));
}

// A document that could not be started, and an answer to a whole
// document: the connection lost once all went leaves the job with the
// printer, which may print it.
TEST(IppAnswers, TheAnswerToADocument) {
  // A start that failed can still carry kOk; it is then reported as a lost connection, not as a
  // success.
  for (const int status : {kOk, kInternal}) {
    const Failure start = document_start_failure(status, "Success", false);
    EXPECT_EQ(start.error, ErrorCode::DeviceFault) << status;
    EXPECT_EQ(start.words, "the connection to the destination was lost") << status;
  }
  EXPECT_EQ(document_start_failure(kNotAuthorized, "", false).error, ErrorCode::PermissionDenied);
  // error_of turns this status into DeviceTimeout, but with the last argument true it becomes a
  // lost connection and its text is replaced.
  const Failure gone = document_start_failure(kServiceUnavailable, "Host is down", true);
  EXPECT_EQ(gone.error, ErrorCode::DeviceFault) << "the scheduler went after the job was made";
  EXPECT_EQ(gone.words, "the connection to the destination was lost");

  // An empty result means no failure. It takes both a first argument of true and a status in the
  // success range.
  EXPECT_FALSE(document_answer_failure(true, kOk, "").has_value());
  EXPECT_FALSE(document_answer_failure(true, kLastSuccess, "").has_value());
  const std::string may_have_it = "the connection was lost after the whole job was sent; the printer may have it";
  const auto lost = document_answer_failure(false, kOk, "");
  ASSERT_TRUE(lost.has_value());
  EXPECT_EQ(lost->error, ErrorCode::DeviceFault);
  EXPECT_EQ(lost->words, may_have_it);
  const auto internal = document_answer_failure(true, kInternal, "Success");
  ASSERT_TRUE(internal.has_value());
  EXPECT_EQ(internal->error, ErrorCode::DeviceFault);
  EXPECT_EQ(internal->words, may_have_it) << "no other call's errno";
  // With the first argument false, kNotFound gives DeviceFault, where error_of would give
  // DeviceUnavailable.
  EXPECT_EQ(document_answer_failure(false, kNotFound, "x")->error, ErrorCode::DeviceFault);
  const auto refused = document_answer_failure(true, kDocumentFormatNotSupported, "Unsupported format");
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->error, ErrorCode::DeviceIoError);
  EXPECT_EQ(refused->words, "Unsupported format");
  EXPECT_EQ(document_answer_failure(true, kNotAuthenticated, "")->error, ErrorCode::PermissionDenied);
  // The authentication status outweighs the false first argument, so the user reads about the
  // password and not that the printer may have the job.
  const auto password = document_answer_failure(false, kAuthenticationCanceled, "the printer wants a password");
  ASSERT_TRUE(password.has_value());
  EXPECT_EQ(password->error, ErrorCode::PermissionDenied) << "a refusal, not a lost connection";
  EXPECT_EQ(password->words, "the printer wants a password");
}

}  // namespace
}  // namespace printer::ipp
