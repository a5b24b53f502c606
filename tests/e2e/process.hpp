// SPDX-License-Identifier: MIT
#pragma once
// Runs the built program as a whole process with redirected standard
// input, output and error.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

struct ProcessResult {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

// Runs the program in `dir` with the arguments, `input` as its standard
// input (a file), and NAME=value settings added to its environment (a NAME
// alone takes the variable out). `before_exec` runs in the program's
// process before it starts (entering a namespace).
ProcessResult run_program(const std::string& dir, const std::vector<std::string>& args, const std::string& input = "",
                          const std::vector<std::string>& env = {}, const std::function<void()>& before_exec = {});

// The libraries a built program or helper names to the loader (its
// NEEDED entries, as readelf reads them), one line each; "" for a static
// one or one readelf cannot read.
std::string needed_libraries(const std::string& binary);

// The program run in the background, in `dir`, with NAME=value settings
// added to its environment, in a session of its own (no controlling
// terminal) and /dev/null as its standard input and output; its standard
// error is read as it comes. Killed when it is still running at the end.
class Background {
 public:
  Background(const std::string& dir, const std::vector<std::string>& args, const std::vector<std::string>& env = {});
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // Standard error until it holds the text or the time is up.
  bool wait_for_error(const std::string& text, std::chrono::milliseconds limit);
  // Waits for the program's end: its exit status, or 128 + the signal.
  int wait_exit();
  // Sends it the signal.
  void signal(int sig) const;
  // Whether it ended within the time; its status then is wait_exit()'s.
  bool ends_within(std::chrono::milliseconds limit);

  pid_t pid = -1;
  std::string err;

 private:
  int error_ = -1;
  int status_ = -1;
};

}  // namespace e2e
