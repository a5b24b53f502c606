// SPDX-License-Identifier: MIT
#pragma once
// The terminal of a run that draws no screen (a banner from the command
// line): a password asked as libcups asks for one, and Ctrl-C that stops a
// wait instead of the program.

#include <signal.h>

#include <string>

#include "base/secret_buffer.hpp"

namespace console {

// Asks on the controlling terminal (/dev/tty), as libcups's own prompt
// does: the prompt, then a line read with echo off into `into` (at most
// its capacity; bytes beyond are dropped), the terminal's modes put back
// afterwards. False, and `into` empty, when there is no controlling
// terminal, or when the user gives up: Ctrl-C, Ctrl-\ or, on an empty
// line, Ctrl-D. SIGTERM, SIGHUP, SIGINT or SIGQUIT meanwhile give the
// terminal its modes back, and wipe the answer, before the program ends by
// them.
bool read_password_on_terminal(const std::string& prompt, base::SecretBuffer& into);

// While one lives, Ctrl-C (SIGINT) asks to stop waiting and no longer ends
// the program; the disposition before it comes back when it goes.
class BreakRequest {
 public:
  BreakRequest();
  ~BreakRequest();
  BreakRequest(const BreakRequest&) = delete;
  BreakRequest& operator=(const BreakRequest&) = delete;
  // True once Ctrl-C was pressed (SIGINT came) since it was made.
  bool asked() const;

 private:
  struct sigaction previous_ {};
};

}  // namespace console
