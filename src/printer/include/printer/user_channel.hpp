// SPDX-License-Identifier: MIT
#pragma once
// What a print job tells the user, and asks of them, while it runs: the
// menu's screen, or the terminal and standard error of a command line.

#include <string>

#include "base/secret_buffer.hpp"

namespace printer {

class UserChannel {
 public:
  virtual ~UserChannel() = default;
  // Something the user should know now that is no failure, in plain words
  // ("the printer is busy printing another job; waiting").
  virtual void notify(const std::string& text) = 0;
  // Something about the job the user should know once it is handed over
  // ("the paper tray is empty; the job waits there"); the menu shows it
  // after the job.
  virtual void report(const std::string& text) { notify(text); }
  // The destination took the job and named it: `request_id` as lp says it
  // ("office-42" through a queue, the printer's own job id "42" by its
  // address), `label` what later words about the job call it ("office-42",
  // "ipp://printer.local/ipp/print job 42").
  virtual void job_named(const std::string& /*request_id*/, const std::string& /*label*/) {}
  // Asks for the password the destination wants, with its prompt
  // ("Password for USER on HOST? "), into `into`, at most its capacity;
  // false, and `into` empty, when the user gives up or cannot be asked.
  virtual bool read_password(const std::string& prompt, base::SecretBuffer& into) = 0;
  // The job waits for a busy printer from now on, which `words` tell the
  // user ("the printer is busy printing another job; waiting"); until
  // busy_wait_over(), gave_up() says whether the user asked to stop
  // waiting (Ctrl-C). A channel must be ready to hear of that before it
  // tells the words: a user may answer them at once.
  virtual void busy_wait_begins(const std::string& words) { notify(words); }
  virtual void busy_wait_over() {}
  // The job is followed until it is printed (--wait) from now on (true), or
  // no longer (false); gave_up() says whether the user stopped following.
  virtual void following_job(bool /*following*/) {}
  // The user stopped following the job, which goes on at the destination.
  virtual void stopped_following() {}
  virtual bool gave_up() { return false; }
};

}  // namespace printer
