// SPDX-License-Identifier: MIT
#pragma once
// Runs the built program as a whole process with redirected standard
// input, output and error.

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

}  // namespace e2e
