// SPDX-License-Identifier: MIT
#include "e2e/process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "e2e/terminal_session.hpp"

namespace e2e {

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
    for (const auto& setting : env) putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> argv = {const_cast<char*>("vellomar")};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program_under_test(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ProcessResult result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  for (const auto& path : {in_path, out_path, err_path}) unlink(path.c_str());
  return result;
}

}  // namespace e2e
