// SPDX-License-Identifier: MIT
#pragma once
// Passwords for the destination. It asks through libcups; the program asks
// the user (on its screen, or on the terminal) and answers with one frame.
// A password is kept in one SecretBuffer only as long as libcups needs it
// to answer (up to the next question, or the document), and never written
// anywhere but to the destination.

#include <cups/cups.h>

#include <string>

#include "base/secret_buffer.hpp"

namespace queue_helper {

// libcups's callback changes nothing but the object it is given.
class PasswordAsking {
 public:
  static constexpr int kTries = 3;
  PasswordAsking() = default;
  PasswordAsking(const PasswordAsking&) = delete;
  PasswordAsking& operator=(const PasswordAsking&) = delete;

  // For cupsSetPasswordCB2, with the object as its data.
  static const char* ask(const char* prompt, http_t* http, const char* method, const char* resource, void* data);
  // Once the document goes, the input is the document's: nothing more is
  // asked.
  void stop();
  // The user was asked, and gave up (or could not be asked).
  bool none_given() const { return asked_ > 0 && !refused_; }
  // The user gave a password every time, and the destination took none.
  bool refused() const { return refused_; }
  // The destination wanted a password once the document was under way,
  // when none is asked.
  bool wanted_too_late() const { return wanted_too_late_; }
  // The job's frame, when it came while a password was asked; false if not.
  bool take_job_frame(std::string& frame);

 private:
  const char* ask_program(const char* prompt);
  void forget();

  bool allowed_ = true;
  int asked_ = 0;
  bool refused_ = false;
  bool wanted_too_late_ = false;
  base::SecretBuffer answer_;
  std::string job_frame_;  // the job's frame, come before an answer
};

}  // namespace queue_helper
