// SPDX-License-Identifier: MIT
#include "e2e/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "e2e/terminal_session.hpp"

namespace e2e {

namespace {

// In the child: the program under test, with the settings added to the
// environment it inherits (a NAME alone takes the variable out).
[[noreturn]] void exec_program(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  // putenv keeps the pointer it is given, not a copy, so the strings in env have to stay alive
  // until execv has passed the environment on.
  for (const auto& setting : env) putenv(const_cast<char*>(setting.c_str()));
  std::vector<char*> argv = {const_cast<char*>("vellomar")};
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(program_under_test(), argv.data());
  // Reached only when execv fails. _exit skips the exit handlers and the stdio flush, which would
  // otherwise run a second time on state copied from the parent.
  _exit(127);
}

}  // namespace

// Input and both outputs go through files rather than pipes, so the program cannot block on a full
// pipe while the parent sits in waitpid. There is no time limit on that wait.
ProcessResult run_program(const std::string& dir, const std::vector<std::string>& args, const std::string& input,
                          const std::vector<std::string>& env, const std::function<void()>& before_exec) {
  const std::string in_path = dir + "/.stdin";
  const std::string out_path = dir + "/.stdout";
  const std::string err_path = dir + "/.stderr";
  {
    FILE* f = std::fopen(in_path.c_str(), "wb");
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
  }
  const pid_t pid = fork();
  if (pid == 0) {
    if (before_exec) before_exec();
    if (chdir(dir.c_str()) != 0) _exit(126);
    dup2(open(in_path.c_str(), O_RDONLY), 0);
    dup2(open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    dup2(open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    exec_program(args, env);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ProcessResult result;
  // A program ended by SIGKILL (9) gives 128 + 9 = 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  for (const auto& path : {in_path, out_path, err_path}) unlink(path.c_str());
  return result;
}

Background::Background(const std::string& dir, const std::vector<std::string>& args,
                       const std::vector<std::string>& env) {
  int ends[2];
  // The flag closes both pipe ends at exec. Descriptor 2, made by dup2, does not inherit it and
  // stays open as the program's standard error.
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  pid = fork();
  if (pid == 0) {
    setsid();
    dup2(ends[1], 2);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    if (chdir(dir.c_str()) != 0) _exit(126);
    exec_program(args, env);
  }
  // While the parent held a write end, its reads could never reach the end of the pipe.
  close(ends[1]);
  error_ = ends[0];
}

Background::~Background() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (error_ >= 0) close(error_);
}

// Searches all that was gathered in err, so a text split across two reads is still found, and one
// that came earlier returns true at once. Time up, a poll error and the end of the pipe all give
// false.
bool Background::wait_for_error(const std::string& text, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (err.find(text) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd in{error_, POLLIN, 0};
    if (poll(&in, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[512];
    const ssize_t n = read(error_, buffer, sizeof buffer);
    if (n <= 0) return false;
    err.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

bool Background::ends_within(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (pid > 0) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // The process is reaped and its number may be reused; -1 keeps the destructor and signal()
      // from touching it, and makes wait_exit() return the stored status.
      pid = -1;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

int Background::wait_exit() {
  if (pid > 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid = -1;
  }
  char buffer[512];
  // Collects what wait_for_error() left unread. It ends only when every process holding the write
  // end has closed it, including children that inherited it.
  for (ssize_t n; (n = read(error_, buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<std::size_t>(n));
  return status_;
}

void Background::signal(int sig) const {
  // With pid at -1, kill would signal every process the user may signal.
  if (pid > 0) kill(pid, sig);
}

std::string needed_libraries(const std::string& binary) {
  FILE* pipe = popen(("readelf -d '" + binary + "' 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return {};
  std::string needed;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr)
    if (std::strstr(line, "(NEEDED)") != nullptr) needed += line;
  pclose(pipe);
  return needed;
}

}  // namespace e2e
