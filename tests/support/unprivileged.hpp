// SPDX-License-Identifier: MIT
#pragma once
// Running a check as a user without privileges, also when the tests run as
// root (as CI does): root ignores the permissions these checks are about.

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

// Runs `body` in a child process that has given up root for the user
// "nobody" (or in this process's own child when the tests do not run as
// root), with `directory` as its current directory. Returns what the body
// returned (0-250), 251 when the user could not be taken on, 252 when the
// directory could not be entered.
template <class Body>
int as_unprivileged_user(const std::string& directory, Body&& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      if (nobody == nullptr || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
        _exit(251);
    }
    if (chdir(directory.c_str()) != 0) _exit(252);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support
