// SPDX-License-Identifier: MIT
#pragma once
// Processes the tests start for themselves (a print service, a network's
// daemons): how they are ended.

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

namespace testing_support {

// Kills the process and collects it; -1 afterwards, and for no process.
inline void end(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

}  // namespace testing_support
