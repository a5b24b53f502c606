// SPDX-License-Identifier: MIT
#pragma once
// The helper's side of its protocol with the program (queue_protocol.hpp):
// records to the program on descriptor 3, frames from it on standard
// input; and the one way the job ends early, which main alone catches.

#include <chrono>
#include <string>

#include "base/error_codes.hpp"
#include "base/secret_buffer.hpp"
#include "printer/ipp_answers.hpp"
#include "queue_protocol.hpp"

namespace queue_helper {

using base::ErrorCode;
using printer::queue_protocol::Record;

// Tells the program a record. One that went away learns nothing more: the
// job ends with its input.
void say(Record record, ErrorCode error = ErrorCode::None);
// Says that the job of the page (2 on) is being created.
void say_page(std::size_t number);
// Words that belong to the record said next; at most 255 bytes of them.
void say_words(std::string words);

enum class Frame { Read, Finish, Ended };
// One frame from the program: its bytes, Finish for the frame of length 0,
// Ended when the input ended first (the program died or gave up).
Frame read_frame(std::string& into);

// One frame that answers a Password record: its first byte (`kind`:
// kPasswordGiven or kPasswordRefused), and the password after it read
// straight into `password`. The job's frame, which the program may have
// sent before it heard the question, is kept in `job_frame`, and the answer
// read after it. Ended when the input ended first, or the frame is longer
// than a password can be.
Frame read_password_frame(char& kind, base::SecretBuffer& password, std::string& job_frame);

// Waits up to `time` for the program to end our input, as it does when the
// user gives up; outside the document it sends nothing else unasked.
bool program_gave_up_within(std::chrono::milliseconds time);
// Whether the program has ended our input (it went away, or gave up),
// without waiting and whatever is still to be read.
bool program_gone();

// Says Alive while the helper works with nothing else to say: at most once
// a second, so that the program knows that work goes on.
class Heartbeat {
 public:
  void beat();

 private:
  std::chrono::steady_clock::time_point last_{};
};

// Thrown wherever the job cannot go on, and caught in main alone, which
// decides there whether the job is cancelled.
struct Ending {
  ErrorCode error = ErrorCode::None;  // told as Failed, with the words; None: nothing more is said
  std::string words;
  int status = 1;  // the helper's exit status
};

[[noreturn]] void fail(ErrorCode error, std::string words = {});
[[noreturn]] void fail(printer::ipp::Failure failure);
// The program went away, or the user gave up.
[[noreturn]] void end_cut_short();
// The same, when the program has ended our input: after every request,
// whose wait the program's going cuts short, so that a job given up
// meanwhile goes no further.
void end_if_program_gone();
// The user stopped following a job that goes on at the destination.
[[noreturn]] void stop_following();

}  // namespace queue_helper
