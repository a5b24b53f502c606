// SPDX-License-Identifier: MIT
#include "printer/helper_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <system_error>

#include "base/posix_io.hpp"
#include "base/text.hpp"

extern char** environ;

namespace printer {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

std::string installed_helper(std::string_view name) { return base::installed_file(name, X_OK); }

int spawn_helper(const std::string& path, const std::vector<std::string>& args,
                 const std::vector<std::pair<int, int>>& descriptors, pid_t& pid) {
  if (path.empty()) return ENOENT;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  bool output_given = false;
  bool error_given = false;
  int highest = STDERR_FILENO;
  for (const auto& [ours, theirs] : descriptors) {
    posix_spawn_file_actions_adddup2(&files, ours, theirs);
    output_given = output_given || theirs == STDOUT_FILENO;
    error_given = error_given || theirs == STDERR_FILENO;
    highest = std::max(highest, theirs);
  }
  if (!output_given) posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (!error_given) posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Only what it was given: a descriptor of ours that lost its close-on-exec
  // (a helper's own status descriptor) never reaches a helper it starts.
  posix_spawn_file_actions_addclosefrom_np(&files, highest + 1);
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

base::ErrorCode spawn_error(int error) {
  switch (error) {
    case ENOENT:
    case EACCES:
    case ENOEXEC:
    case ENOTDIR: return base::ErrorCode::DeviceUnavailable;
    case EMFILE:
    case ENFILE: return base::ErrorCode::TooManyFiles;
    default: return base::ErrorCode::DeviceIoError;
  }
}

std::string helper_end_words(int wait_status) {
  if (WIFSIGNALED(wait_status)) {
    const int signal = WTERMSIG(wait_status);
    const char* name = sigdescr_np(signal);  // strsignal's words, without its shared buffer
    return "it was killed by signal " + std::to_string(signal) +
           (name != nullptr ? " (" + std::string(name) + ")" : "");
  }
  if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) != 0)
    return "it ended with status " + std::to_string(WEXITSTATUS(wait_status));
  return {};
}

namespace {

// Hands the input to the helper and reads its output until it closes it,
// both by the deadline, and asks `go_on` about once a second whether to
// keep waiting, however much the helper writes meanwhile. False at the
// deadline, or when `go_on` said no.
bool exchange(base::UniqueFd& in, std::string_view input, int out, Clock::time_point deadline,
              const std::function<bool()>& go_on, std::string& output) {
  constexpr std::chrono::seconds kLookEvery{1};
  char buffer[16384];
  auto next_look = Clock::now() + kLookEvery;
  for (;;) {
    if (input.empty()) in.reset();  // the helper reads to its input's end
    const auto now = Clock::now();
    if (now >= deadline) return false;
    if (now >= next_look) {
      if (go_on && !go_on()) return false;
      next_look = now + kLookEvery;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(std::min(deadline, next_look) - now).count();
    pollfd ready[2] = {{out, POLLIN, 0}, {in.get(), POLLOUT, 0}};
    const int count = ::poll(ready, in.valid() ? 2 : 1, static_cast<int>(left));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    if (count == 0) continue;
    if (in.valid() && ready[1].revents != 0) {
      const ssize_t n = ::write(in.get(), input.data(), input.size());
      if (n > 0) input.remove_prefix(static_cast<std::size_t>(n));
      // A helper that stopped reading gets no more; its output says the rest.
      if (n < 0 && errno != EINTR && errno != EAGAIN) input = {};
    }
    if (ready[0].revents == 0) continue;
    const ssize_t n = ::read(out, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return true;
    output.append(buffer, static_cast<std::size_t>(n));
  }
}

// What the descriptor holds now, at most `limit` bytes, without waiting.
std::string read_what_is_there(int fd, std::size_t limit) {
  std::string text;
  char buffer[4096];
  while (text.size() < limit) {
    pollfd in{fd, POLLIN, 0};
    if (::poll(&in, 1, 0) <= 0) break;
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace

HelperRun run_helper(const std::string& path, const std::vector<std::string>& args, std::string_view input,
                     std::chrono::milliseconds limit, const std::function<bool()>& go_on, int output) {
  // The limit covers the whole run, the input's writing included: a helper
  // that takes no input cannot hold the program.
  const auto deadline = Clock::now() + limit;
  HelperRun run;
  // Its words (standard error) are read once it has ended: a line or two,
  // which the pipe holds meanwhile.
  base::Pipe in;
  base::Pipe out;
  base::Pipe error;
  for (base::Pipe* pipe : {&in, &out, &error}) {
    run.spawn_error = base::open_pipe(*pipe);
    if (run.spawn_error != 0) return run;
  }
  pid_t pid = -1;
  const bool direct = output >= 0;
  run.spawn_error = spawn_helper(path, args,
                                 {{in.read.get(), STDIN_FILENO},
                                  {direct ? output : out.write.get(), STDOUT_FILENO},
                                  {error.write.get(), STDERR_FILENO}},
                                 pid);
  in.read.reset();
  out.write.reset();
  error.write.reset();
  if (run.spawn_error != 0) return run;
  (void)fcntl(in.write.get(), F_SETFL, O_NONBLOCK);  // a failure only makes a write wait: the limit still holds
  // Writing where it was told, the helper is heard from only on its
  // standard error, which it holds until it ends.
  run.timed_out = direct ? !exchange(in.write, input, error.read.get(), deadline, go_on, run.words)
                         : !exchange(in.write, input, out.read.get(), deadline, go_on, run.output);
  if (run.timed_out) kill(pid, SIGKILL);
  while (waitpid(pid, &run.wait_status, 0) < 0 && errno == EINTR) {
  }
  // Ended: what it said is in the pipe (a child of its own that still
  // holds the pipe is not waited for).
  if (direct) {
    run.words.resize(std::min<std::size_t>(run.words.size(), 4096));
  } else {
    run.words = read_what_is_there(error.read.get(), 4096);
  }
  return run;
}

std::optional<NamedMedium> medium_from_print_service(const std::string& helper, const std::string& name) {
  // Its answer: "PWG-NAME WIDTH LENGTH", the size in hundredths of a
  // millimetre.
  const HelperRun run = run_helper(helper, {"vellomar-cups", "--media-size=" + name}, {}, std::chrono::seconds(20));
  if (run.spawn_error != 0 || run.timed_out || !WIFEXITED(run.wait_status) || WEXITSTATUS(run.wait_status) != 0)
    return std::nullopt;
  char pwg_name[128] = "";
  int width = 0;
  int length = 0;
  if (std::sscanf(run.output.c_str(), "%127s %d %d", pwg_name, &width, &length) != 3) return std::nullopt;
  const PageSize size{points_from_hundredths(width), points_from_hundredths(length)};
  if (!sane_page_size(size)) return std::nullopt;
  return NamedMedium{pwg_name, size};
}

std::optional<NamedMedium> medium_from_print_service(const std::string& name) {
  return medium_from_print_service(installed_helper("vellomar-cups"), name);
}

namespace {

// A number of points for the page-document helper.
std::string points(double value) {
  // Not printf: the menu runs in the user's locale, whose decimal point may
  // be a comma, and the helper reads a '.'.
  return base::fixed_decimals(value, 2);
}

}  // namespace

const char* page_helper_name(PageRequest::Kind kind) {
  switch (kind) {
    case PageRequest::Kind::Pdf: return "vellomar-pdf";
    case PageRequest::Kind::PwgRaster:
    case PageRequest::Kind::JpegPages: return "vellomar-raster";
    case PageRequest::Kind::Png:
    case PageRequest::Kind::Svg: return "vellomar-picture";
  }
  return "vellomar-pdf";
}

namespace {

bool is_picture(PageRequest::Kind kind) { return kind == PageRequest::Kind::Png || kind == PageRequest::Kind::Svg; }

std::vector<std::string> page_helper_arguments(const PageRequest& request) {
  if (is_picture(request.kind)) {
    std::vector<std::string> args = {page_helper_name(request.kind), "--width=" + std::to_string(request.width),
                                     request.kind == PageRequest::Kind::Png ? "--format=png" : "--format=svg",
                                     "--title=" + request.title};
    if (request.sign) args.emplace_back("--sign");
    return args;
  }
  const Margins& m = request.margins;
  std::vector<std::string> args = {
      page_helper_name(request.kind), "--width=" + std::to_string(request.width),
      "--margins=" + points(m.left) + "," + points(m.bottom) + "," + points(m.right) + "," + points(m.top),
      "--title=" + request.title};
  if (request.page) args.push_back("--page=" + points(request.page->width) + "," + points(request.page->height));
  if (request.sign) args.emplace_back("--sign");
  if (request.copies > 1) args.push_back("--copies=" + std::to_string(request.copies));
  if (request.kind != PageRequest::Kind::Pdf) {
    args.emplace_back(request.kind == PageRequest::Kind::JpegPages ? "--format=jpeg" : "--format=pwg");
    args.push_back("--resolution=" + std::to_string(request.resolution));
    args.push_back("--type=" + request.color_type);
  }
  return args;
}

}  // namespace

PageDocument make_page_document(const std::string& helper, const PageRequest& request, std::string_view rows,
                                const std::function<bool()>& go_on, int output, std::chrono::milliseconds copy_limit) {
  const char* helper_kind = request.kind == PageRequest::Kind::Pdf ? "page-document"
                            : is_picture(request.kind)             ? "picture"
                                                                   : "raster";
  const std::string what = std::string("the ") + helper_kind + " helper";
  // Each copy is drawn anew: the time it may take grows with them.
  const HelperRun run =
      run_helper(helper, page_helper_arguments(request), rows, copy_limit * std::max(1, request.copies), go_on, output);
  if (run.spawn_error != 0)
    return {
        spawn_error(run.spawn_error), what + " cannot run: " + std::generic_category().message(run.spawn_error), {}};
  if (run.timed_out) return {base::ErrorCode::DeviceUnavailable, what + " did not finish in time", {}};
  const int status = run.wait_status;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {base::ErrorCode::None, {}, run.output};
  // One that died, or whose exec failed after the spawn (127), made no
  // document; one that failed says why by its status.
  if (WIFEXITED(status) && WEXITSTATUS(status) != 127) {
    std::string why = "the page document could not be made";
    // The helper's own first line, where it said why.
    if (const std::string said = run.words.substr(0, run.words.find('\n')); !said.empty())
      why += ": " + base::visible_text(said, 200);
    return {base::error_code(WEXITSTATUS(status)), why, {}};
  }
  return {base::ErrorCode::DeviceUnavailable, what + " failed: " + helper_end_words(status), {}};
}

}  // namespace printer
