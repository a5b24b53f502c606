// SPDX-License-Identifier: MIT
#include "passwords.hpp"

#include "base/text.hpp"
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
  if (!allowed_ || program_gone_ || asked_ >= kTries) return nullptr;
  ++asked_;
  say_words(prompt != nullptr ? prompt : "Password? ");
  say(Record::Password);
  std::string frame;
  if (read_frame(frame) != Frame::Read) {
    program_gone_ = true;
    return nullptr;
  }
  if (!frame.empty() && frame[0] == printer::queue_protocol::kPasswordGiven) answer_.assign(frame, 1);
  base::wipe(frame);
  return answer_.empty() ? nullptr : answer_.c_str();
}

void PasswordAsking::forget() { base::wipe(answer_); }

}  // namespace queue_helper
