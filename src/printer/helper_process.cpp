#include "printer/helper_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "base/posix_io.hpp"

extern char** environ;

namespace printer {

namespace {

#ifndef VELLOMAR_HELPER_DIR
#define VELLOMAR_HELPER_DIR "../libexec/vellomar"
#endif

std::string own_directory() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string self(path, static_cast<std::size_t>(n));
  return self.substr(0, self.find_last_of('/'));
}

}  // namespace

std::string installed_helper(std::string_view name) {
  const std::string here = own_directory();
  std::string beside = here + "/" + std::string(name);
  if (access(beside.c_str(), X_OK) == 0) return beside;
  // A helper beside another helper (one helper runs the other).
  return here + "/" + VELLOMAR_HELPER_DIR + "/" + std::string(name);
}

int spawn_helper(const std::string& path, const std::vector<std::string>& args,
                 const std::vector<std::pair<int, int>>& descriptors, pid_t& pid) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  bool output_given = false;
  bool error_given = false;
  for (const auto& [ours, theirs] : descriptors) {
    posix_spawn_file_actions_adddup2(&files, ours, theirs);
    output_given = output_given || theirs == STDOUT_FILENO;
    error_given = error_given || theirs == STDERR_FILENO;
  }
  if (!output_given) posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (!error_given) posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> words = args;
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid, path.c_str(), &files, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  return spawned;
}

HelperRun run_helper(const std::string& path, const std::vector<std::string>& args, std::string_view input) {
  HelperRun run;
  int in[2];
  int out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return run;
  base::UniqueFd in_read(in[0]);
  base::UniqueFd in_write(in[1]);
  if (pipe2(out, O_CLOEXEC) != 0) return run;
  base::UniqueFd out_read(out[0]);
  base::UniqueFd out_write(out[1]);
  pid_t pid = -1;
  const int spawned = spawn_helper(path, args, {{in_read.get(), STDIN_FILENO}, {out_write.get(), STDOUT_FILENO}}, pid);
  in_read.reset();
  out_write.reset();
  if (spawned != 0) return run;
  base::write_all(in_write.get(), input);
  in_write.reset();
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(out_read.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

namespace {

// A number of points for the page-document helper.
std::string points(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

}  // namespace

PageDocument make_page_document(const std::string& helper, int width, const PageSize& page, const Margins& margins,
                                const std::string& title, std::string_view rows) {
  const HelperRun made = run_helper(
      helper,
      {"vellomar-pdf", "--width=" + std::to_string(width), "--page=" + points(page.width) + "," + points(page.height),
       "--margins=" + points(margins.left) + "," + points(margins.bottom) + "," + points(margins.right) + "," +
           points(margins.top),
       "--title=" + title},
      rows);
  // No helper where it belongs (the exec failed), or one that died: no
  // document was made.
  if (made.status < 0 || made.status == 127) return {base::ErrorCode::DeviceUnavailable, {}};
  if (made.status != 0) return {base::error_code(made.status), {}};
  return {base::ErrorCode::None, made.output};
}

}  // namespace printer
