// SPDX-License-Identifier: MIT
#include "passwords.hpp"

#include "program_link.hpp"

namespace queue_helper {

const char* PasswordAsking::ask(const char* prompt, http_t* /*http*/, const char* /*method*/, const char* /*resource*/,
                                void* data) {
  return static_cast<PasswordAsking*>(data)->ask_program(prompt);
}

void PasswordAsking::stop() {
  forget();
  allowed_ = false;
}

const char* PasswordAsking::ask_program(const char* prompt) {
  forget();
  if (!allowed_) wanted_too_late_ = true;
  if (!allowed_ || program_gone()) return nullptr;
  if (asked_ >= kTries) {
    // Asked again after the last try: the destination took none.
    refused_ = true;
    return nullptr;
  }
  ++asked_;
  say_words(prompt != nullptr ? prompt : "Password? ");
  say(Record::Password);
  char kind = 0;
  // An input that ended is the program's end, which the caller finds.
  if (read_password_frame(kind, answer_, job_frame_) != Frame::Read) return nullptr;
  if (kind != printer::queue_protocol::kPasswordGiven || answer_.empty()) {
    forget();
    return nullptr;
  }
  return answer_.c_str();
}

void PasswordAsking::forget() { answer_.clear(); }

bool PasswordAsking::take_job_frame(std::string& frame) {
  if (job_frame_.empty()) return false;
  frame.swap(job_frame_);
  job_frame_.clear();
  return true;
}

}  // namespace queue_helper
