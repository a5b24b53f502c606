#include "print_queue.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "banner/queue_protocol.hpp"

extern char** environ;

namespace banner {

namespace {

using queue_protocol::Record;

// The helper's name, and where it is installed relative to the program.
constexpr const char* kHelperName = "vellomar-cups";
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

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

std::string QueueJob::installed_helper() {
  const std::string here = own_directory();
  // Beside the program in a build tree; in libexec once installed.
  std::string beside = here + "/" + kHelperName;
  if (access(beside.c_str(), X_OK) == 0) return beside;
  return here + "/" + VELLOMAR_HELPER_DIR + "/" + kHelperName;
}

QueueJob::QueueJob(pid_t pid, int document, int status, Wait wait)
    : pid_(pid), document_(document), status_(status), wait_(std::move(wait)) {}

QueueJob::~QueueJob() {
  close_fd(document_);  // an unfinished job: the helper cancels it
  close_fd(status_);
  reap();
}

QueueJob::Start QueueJob::start(const std::string& helper, const Destination& queue, const std::string& title,
                                std::int16_t width, std::chrono::milliseconds timeout, const Wait& wait) {
  int document[2];
  int status[2];
  if (pipe2(document, O_CLOEXEC) != 0) return {nullptr, errno == EMFILE || errno == ENFILE ? 67 : 57};
  if (pipe2(status, O_CLOEXEC) != 0) {
    ::close(document[0]);
    ::close(document[1]);
    return {nullptr, errno == EMFILE || errno == ENFILE ? 67 : 57};
  }
  // The helper's own descriptors: the document in, the status out, and
  // nothing of the terminal, which the program's screen owns.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, document[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&files, status[1], queue_protocol::kStatusDescriptor);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // A signal that ends the program must not cut the job short: the program
  // finishes it, and the helper learns of an ending from its input.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> args = {kHelperName, "--width=" + std::to_string(width), "--title=" + title};
  if (queue.as_text) args.emplace_back("--text");
  args.emplace_back("--");
  args.push_back(queue.name);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, helper.c_str(), &files, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  ::close(document[0]);
  ::close(status[1]);
  if (spawned != 0) {
    ::close(document[1]);
    ::close(status[0]);
    return {nullptr, spawned == ENOENT || spawned == EACCES ? 68 : 57};
  }
  fcntl(document[1], F_SETFL, O_NONBLOCK);
  std::unique_ptr<QueueJob> job(new QueueJob(pid, document[1], status[0], wait));
  const int error = job->read_record(static_cast<char>(Record::Ready), Clock::now() + timeout);
  if (error != 0) return {nullptr, error};
  return {std::move(job), 0};
}

int QueueJob::read_record(char expected, Clock::time_point deadline) {
  if (failure_ != 0) return failure_;
  if (status_ < 0) return failure_ = 25;
  if (!wait_(status_, POLLIN, deadline)) return 24;  // the print service does not answer
  unsigned char record[2];
  std::size_t have = 0;
  while (have < sizeof record) {
    const ssize_t n = ::read(status_, record + have, sizeof record - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (have < sizeof record) {
    // The helper ended without a word: it could not run, or it died.
    close_fd(status_);
    return failure_ = 57;
  }
  if (record[0] == static_cast<unsigned char>(expected)) return 0;
  close_fd(status_);
  failure_ = record[0] == static_cast<unsigned char>(Record::Failed) && record[1] != 0 ? record[1] : 57;
  return failure_;
}

int QueueJob::pending_failure() {
  if (failure_ != 0 || status_ < 0) return failure_;
  pollfd in{status_, POLLIN, 0};
  if (::poll(&in, 1, 0) <= 0) return 0;
  // The helper says something before the document is finished: a failure.
  return read_record(0, Clock::now());
}

int QueueJob::write_frame(std::string_view frame, std::chrono::milliseconds timeout, long& writes) {
  auto deadline = Clock::now() + timeout;
  while (!frame.empty()) {
    ++writes;
    const ssize_t n = ::write(document_, frame.data(), frame.size());
    if (n > 0) {
      frame.remove_prefix(static_cast<std::size_t>(n));
      deadline = Clock::now() + timeout;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (const int failure = pending_failure()) return failure;
      if (!wait_(document_, POLLOUT, deadline)) return 24;
      continue;
    }
    // The helper is gone: what it said before it went is the error.
    const int failure = read_record(0, Clock::now() + timeout);
    return failure != 0 ? failure : 25;
  }
  return 0;
}

int QueueJob::send(std::string_view bytes, std::chrono::milliseconds timeout, long& writes) {
  if (const int failure = pending_failure()) return failure;
  while (!bytes.empty()) {
    const std::string_view part = bytes.substr(0, queue_protocol::kMaxFrame);
    std::string frame(4, '\0');
    queue_protocol::put_length(static_cast<std::uint32_t>(part.size()), reinterpret_cast<unsigned char*>(frame.data()));
    frame.append(part);
    if (const int error = write_frame(frame, timeout, writes)) return error;
    bytes.remove_prefix(part.size());
  }
  return 0;
}

int QueueJob::finish(std::chrono::milliseconds timeout) {
  long writes = 0;
  int error = pending_failure();
  if (error == 0) error = write_frame(std::string(4, '\0'), timeout, writes);
  if (error == 0) error = read_record(static_cast<char>(Record::Done), Clock::now() + timeout);
  close_fd(document_);
  close_fd(status_);
  reap();
  return error;
}

void QueueJob::reap() {
  if (pid_ <= 0) return;
  int status = 0;
  // The helper ends once its input does; one that hangs is not waited for
  // beyond a moment.
  for (int i = 0; i < 200; ++i) {
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_ || (done < 0 && errno != EINTR)) {
      pid_ = -1;
      return;
    }
    usleep(10000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace banner
