#include "print_queue.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "printer/helper_process.hpp"

namespace printer {

namespace {

using queue_protocol::Record;

constexpr const char* kHelperName = "vellomar-cups";

// A pipe whose two ends close themselves.
struct Pipe {
  base::UniqueFd read;
  base::UniqueFd write;
};

ErrorCode make_pipe(Pipe& pipe) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0)
    return errno == EMFILE || errno == ENFILE ? ErrorCode::TooManyFiles : ErrorCode::DeviceIoError;
  pipe.read.reset(ends[0]);
  pipe.write.reset(ends[1]);
  return ErrorCode::None;
}

std::vector<std::string> helper_arguments(const QueueJob::Request& request) {
  std::vector<std::string> args = {kHelperName, "--width=" + std::to_string(request.width), "--title=" + request.title,
                                   "--format=" + std::string(format_name(request.queue.format))};
  if (!request.queue.media.empty()) args.push_back("--media=" + request.queue.media);
  args.emplace_back("--");
  args.push_back(request.queue.name);
  return args;
}

// Starts the helper with the document pipe as its standard input, the
// status pipe as descriptor 3 and nothing of the terminal, which the
// program's screen owns. The signals that end the program do not cut the
// job short: the helper learns of an ending from its input.
int spawn_queue_helper(const QueueJob::Request& request, const Pipe& document, const Pipe& status, pid_t& pid) {
  return spawn_helper(request.helper, helper_arguments(request),
                      {{document.read.get(), STDIN_FILENO}, {status.write.get(), queue_protocol::kStatusDescriptor}},
                      pid);
}

}  // namespace

std::string QueueJob::installed_helper() { return printer::installed_helper(kHelperName); }

QueueJob::QueueJob(pid_t pid, base::UniqueFd document, base::UniqueFd status, std::chrono::milliseconds timeout,
                   Wait wait)
    : pid_(pid),
      document_(std::move(document)),
      status_(std::move(status)),
      timeout_(timeout),
      wait_(std::move(wait)) {}

QueueJob::~QueueJob() {
  document_.reset();  // an unfinished job: the helper cancels it
  reap();
}

QueueJob::Start QueueJob::start(const Request& request, Wait wait) {
  Pipe document;
  Pipe status;
  if (const ErrorCode error = make_pipe(document); error != ErrorCode::None) return {nullptr, error, {}};
  if (const ErrorCode error = make_pipe(status); error != ErrorCode::None) return {nullptr, error, {}};
  pid_t pid = -1;
  const int spawned = spawn_queue_helper(request, document, status, pid);
  if (spawned != 0) {
    // No helper where it belongs: the print service cannot be reached.
    return {
        nullptr, spawned == ENOENT || spawned == EACCES ? ErrorCode::DeviceUnavailable : ErrorCode::DeviceIoError, {}};
  }
  // Our copies of the helper's ends go, so that its exit closes the pipes.
  document.read.reset();
  status.write.reset();
  fcntl(document.write.get(), F_SETFL, O_NONBLOCK);
  std::unique_ptr<QueueJob> job(
      new QueueJob(pid, std::move(document.write), std::move(status.read), request.timeout, std::move(wait)));
  const ErrorCode error = job->read_record(Record::Ready, Clock::now() + request.timeout);
  if (error != ErrorCode::None) return {nullptr, error, job->failure_note()};
  return {std::move(job), ErrorCode::None, {}};
}

ErrorCode QueueJob::read_record(std::optional<Record> expected, Clock::time_point deadline) {
  if (failure_ != ErrorCode::None) return failure_;
  if (!status_.valid()) return failure_ = ErrorCode::DeviceFault;
  for (;;) {
    if (!wait_(status_.get(), POLLIN, deadline)) return ErrorCode::DeviceTimeout;  // the print service does not answer
    unsigned char record[2];
    if (!read_status(record, sizeof record))
      return failure_ = ErrorCode::DeviceIoError;  // it could not run, or it died
    if (record[0] == static_cast<unsigned char>(Record::Note)) {
      // The words of the failure that follows.
      note_.assign(record[1], '\0');
      if (!read_status(note_.data(), note_.size())) return failure_ = ErrorCode::DeviceIoError;
      continue;
    }
    if (expected && record[0] == static_cast<unsigned char>(*expected)) return ErrorCode::None;
    const bool said_why = record[0] == static_cast<unsigned char>(Record::Failed) && record[1] != 0;
    return failure_ = said_why ? base::error_code(record[1]) : ErrorCode::DeviceIoError;
  }
}

bool QueueJob::read_status(void* into, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(into);
  for (std::size_t have = 0; have < size;) {
    const ssize_t n = ::read(status_.get(), bytes + have, size - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd in{status_.get(), POLLIN, 0};
      ::poll(&in, 1, 1000);
      continue;
    }
    if (n <= 0) return false;
    have += static_cast<std::size_t>(n);
  }
  return true;
}

ErrorCode QueueJob::pending_failure() {
  if (failure_ != ErrorCode::None || !status_.valid()) return failure_;
  pollfd in{status_.get(), POLLIN, 0};
  if (::poll(&in, 1, 0) <= 0) return ErrorCode::None;
  // The helper says something before the document is finished: a failure.
  return read_record(std::nullopt, Clock::now());
}

ErrorCode QueueJob::write_frame(std::string_view frame, long& writes) {
  auto deadline = Clock::now() + timeout_;
  while (!frame.empty()) {
    ++writes;
    const ssize_t n = ::write(document_.get(), frame.data(), frame.size());
    if (n > 0) {
      frame.remove_prefix(static_cast<std::size_t>(n));
      deadline = Clock::now() + timeout_;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (const ErrorCode failure = pending_failure(); failure != ErrorCode::None) return failure;
      if (!wait_(document_.get(), POLLOUT, deadline)) return ErrorCode::DeviceTimeout;
      continue;
    }
    // The helper is gone: what it said before it went is the error.
    const ErrorCode failure = read_record(std::nullopt, Clock::now() + timeout_);
    return failure != ErrorCode::None ? failure : ErrorCode::DeviceFault;
  }
  return ErrorCode::None;
}

ErrorCode QueueJob::send(std::string_view bytes, long& writes) {
  if (const ErrorCode failure = pending_failure(); failure != ErrorCode::None) return failure;
  while (!bytes.empty()) {
    const std::string_view part = bytes.substr(0, queue_protocol::kMaxFrame);
    std::string frame(4, '\0');
    queue_protocol::put_length(static_cast<std::uint32_t>(part.size()), reinterpret_cast<unsigned char*>(frame.data()));
    frame.append(part);
    if (const ErrorCode error = write_frame(frame, writes); error != ErrorCode::None) return error;
    bytes.remove_prefix(part.size());
  }
  return ErrorCode::None;
}

ErrorCode QueueJob::finish() {
  long writes = 0;
  ErrorCode error = pending_failure();
  // A request to end the program that comes while we wait for the print
  // service finishes the job again, from inside this wait: the document's
  // last frame goes once.
  if (error == ErrorCode::None && !document_finished_) {
    document_finished_ = true;
    error = write_frame(std::string(4, '\0'), writes);
  }
  if (error == ErrorCode::None) error = read_record(Record::Done, Clock::now() + timeout_);
  document_.reset();
  reap();
  return error;
}

void QueueJob::reap() {
  if (pid_ <= 0) return;
  // The helper's exit closes the status pipe. A helper that cancels a
  // half-sent job is given the whole time-out to do it; one that hangs
  // beyond that is killed.
  const auto deadline = Clock::now() + timeout_;
  bool ended = !status_.valid();
  while (!ended) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd in{status_.get(), POLLIN, 0};
    const int ready = ::poll(&in, 1, static_cast<int>(std::min<long>(left, INT_MAX)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char sink[64];
    const ssize_t n = ::read(status_.get(), sink, sizeof sink);
    ended = n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
  }
  status_.reset();
  if (!ended) kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace printer
