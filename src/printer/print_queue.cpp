// SPDX-License-Identifier: MIT
#include "print_queue.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "base/secret_buffer.hpp"
#include "base/text.hpp"
#include "printer/helper_process.hpp"

namespace printer {

namespace {

constexpr const char* kHelperName = "vellomar-cups";
// How often a wait for a busy printer looks whether the user gave up.
constexpr std::chrono::milliseconds kGiveUpCheck{200};

// A pipe whose two ends close themselves.
struct Pipe {
  base::UniqueFd read;
  base::UniqueFd write;
};

ErrorCode make_pipe(Pipe& pipe) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return spawn_error(errno);
  pipe.read.reset(ends[0]);
  pipe.write.reset(ends[1]);
  return ErrorCode::None;
}

std::vector<std::string> helper_arguments(const QueueJob::Request& request) {
  std::vector<std::string> args = {kHelperName, "--width=" + std::to_string(request.width), "--title=" + request.title,
                                   "--format=" + std::string(format_name(request.queue.format)),
                                   "--busy-limit=" + std::to_string(request.busy_limit.count())};
  if (!request.queue.media.empty()) args.push_back("--media=" + request.queue.media);
  if (request.queue.copies > 0) args.push_back("--copies=" + std::to_string(request.queue.copies));
  if (request.queue.follow) args.emplace_back("--wait");
  if (request.sign) args.emplace_back("--sign");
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

// Tells the channel when the job starts and stops waiting for a busy
// printer.
class QueueJob::BusyWait {
 public:
  explicit BusyWait(UserChannel* channel) : channel_(channel) {}
  ~BusyWait() { end(); }
  BusyWait(const BusyWait&) = delete;
  BusyWait& operator=(const BusyWait&) = delete;
  void begin(const std::string& words) {
    if (waiting_) return;
    waiting_ = true;
    if (channel_ != nullptr) channel_->busy_wait_begins(words);
  }
  void end() {
    if (waiting_ && channel_ != nullptr) channel_->busy_wait_over();
    waiting_ = false;
  }
  bool waiting() const { return waiting_; }
  bool gave_up() const { return waiting_ && channel_ != nullptr && channel_->gave_up(); }

 private:
  UserChannel* channel_;
  bool waiting_ = false;
};

namespace {}  // namespace

std::string QueueJob::installed_helper() { return printer::installed_helper(kHelperName); }

QueueJob::QueueJob(pid_t pid, base::UniqueFd document, base::UniqueFd status, const Request& request, Wait wait,
                   UserChannel* channel)
    : pid_(pid),
      document_(std::move(document)),
      status_(std::move(status)),
      timeout_(request.timeout),
      busy_limit_(request.busy_limit),
      wait_(std::move(wait)),
      channel_(channel) {}

QueueJob::~QueueJob() {
  document_.reset();  // an unfinished job: the helper cancels it
  reap();
}

QueueJob::Start QueueJob::start(const Request& request, Wait wait, UserChannel* channel) {
  Pipe document;
  Pipe status;
  if (const ErrorCode error = make_pipe(document); error != ErrorCode::None) return {nullptr, error, {}};
  if (const ErrorCode error = make_pipe(status); error != ErrorCode::None) return {nullptr, error, {}};
  pid_t pid = -1;
  if (const int spawned = spawn_queue_helper(request, document, status, pid); spawned != 0)
    return {nullptr, spawn_error(spawned),
            "the print-queue helper cannot run: " + std::generic_category().message(spawned)};
  // The helper has its own copies of its ends now. Ours are closed, so that
  // the pipes close when the helper exits.
  document.read.reset();
  status.write.reset();
  fcntl(document.write.get(), F_SETFL, O_NONBLOCK);
  std::unique_ptr<QueueJob> job(
      new QueueJob(pid, std::move(document.write), std::move(status.read), request, std::move(wait), channel));
  if (const ErrorCode error = job->wait_until_ready(); error != ErrorCode::None)
    return {nullptr, error, job->failure_note()};
  return {std::move(job), ErrorCode::None, {}};
}

ErrorCode QueueJob::next_answer(BusyWait& busy, Clock::time_point& deadline, Record& record, std::uint8_t& value) {
  for (;;) {
    if (busy.waiting()) {
      if (busy.gave_up()) {
        // The helper ends when its input does, and cancels what it made.
        document_.reset();
        note_ = "gave up waiting for the busy printer";
        return failure_ = ErrorCode::DeviceTimeout;
      }
      if (!wait_(status_.get(), POLLIN, std::min(deadline, Clock::now() + kGiveUpCheck))) {
        if (Clock::now() < deadline) continue;
        document_.reset();
        note_ = "the printer stayed busy";
        return failure_ = ErrorCode::DeviceTimeout;
      }
    }
    if (const ErrorCode error = next_record(deadline, record, value); error != ErrorCode::None) return error;
    if (record != Record::Busy) {
      busy.end();
      return ErrorCode::None;
    }
    busy.begin(note_);
    note_.clear();
    deadline = Clock::now() + busy_limit_ + timeout_;
  }
}

ErrorCode QueueJob::wait_until_ready() {
  BusyWait busy(channel_);
  auto deadline = Clock::now() + timeout_;
  for (;;) {
    Record record{};
    std::uint8_t value = 0;
    if (const ErrorCode error = next_answer(busy, deadline, record, value); error != ErrorCode::None) return error;
    switch (record) {
      case Record::Ready: note_.clear(); return ErrorCode::None;
      case Record::Password:
        if (const ErrorCode error = answer_password(); error != ErrorCode::None) return error;
        deadline = Clock::now() + timeout_;
        break;
      default: return unexpected(record, value);
    }
  }
}

ErrorCode QueueJob::answer_password() {
  // The password goes from the user's answer to the helper, and nowhere
  // else: the frame's head is written first, then the answer as it lies.
  base::SecretBuffer answer;
  const bool given = channel_ != nullptr && channel_->read_password(note_, answer);
  note_.clear();
  unsigned char head[kFrameHeader + 1];
  put_frame_length(static_cast<std::uint32_t>(1 + answer.size()), head);
  head[kFrameHeader] =
      static_cast<unsigned char>(given ? queue_protocol::kPasswordGiven : queue_protocol::kPasswordRefused);
  long writes = 0;
  ErrorCode error = write_frame({reinterpret_cast<const char*>(head), sizeof head}, writes);
  if (error == ErrorCode::None && !answer.empty()) error = write_frame(answer.view(), writes);
  return error;
}

ErrorCode QueueJob::next_record(Clock::time_point deadline, Record& record, std::uint8_t& value) {
  if (failure_ != ErrorCode::None) return failure_;
  if (!status_.valid()) return failure_ = ErrorCode::DeviceFault;
  for (;;) {
    if (!wait_(status_.get(), POLLIN, deadline)) return ErrorCode::DeviceTimeout;  // the print service does not answer
    unsigned char bytes[2];
    if (!read_status(bytes, sizeof bytes)) return helper_ended();
    if (bytes[0] == static_cast<unsigned char>(Record::Notice)) {
      // The printer's state, which is no failure: the job goes on.
      if (channel_ != nullptr && !note_.empty()) channel_->report(note_);
      note_.clear();
      continue;
    }
    if (bytes[0] != static_cast<unsigned char>(Record::Words)) {
      record = static_cast<Record>(bytes[0]);
      value = bytes[1];
      return ErrorCode::None;
    }
    // The words of the record that follows: text from outside, kept so
    // that it can be shown safely.
    std::string words(bytes[1], '\0');
    if (!read_status(words.data(), words.size())) return helper_ended();
    note_ = base::visible_text(words);
  }
}

ErrorCode QueueJob::helper_ended() {
  // It could not run, or it died: its end says which.
  const int status = reap();
  if (status != -1 && note_.empty()) {
    const std::string words = helper_end_words(status);
    if (!words.empty()) note_ = "the print-queue helper failed: " + words;
  }
  return failure_ = ErrorCode::DeviceIoError;
}

ErrorCode QueueJob::unexpected(Record record, std::uint8_t value) {
  const bool said_why = record == Record::Failed && value != 0;
  return failure_ = said_why ? base::error_code(value) : ErrorCode::DeviceIoError;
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
  Record record{};
  std::uint8_t value = 0;
  if (const ErrorCode error = next_record(Clock::now(), record, value); error != ErrorCode::None) return error;
  return unexpected(record, value);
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
    Record record{};
    std::uint8_t value = 0;
    const ErrorCode failure = next_record(Clock::now() + timeout_, record, value);
    if (failure != ErrorCode::None) return failure;
    const ErrorCode said = unexpected(record, value);
    return said != ErrorCode::DeviceIoError ? said : ErrorCode::DeviceFault;
  }
  return ErrorCode::None;
}

ErrorCode QueueJob::send(std::string_view bytes, long& writes) {
  if (const ErrorCode failure = pending_failure(); failure != ErrorCode::None) return failure;
  while (!bytes.empty()) {
    const std::string_view part = bytes.substr(0, queue_protocol::kMaxFrame);
    if (const ErrorCode error = write_frame(framed(part), writes); error != ErrorCode::None) return error;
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
    error = write_frame(framed({}), writes);
  }
  // A printer that takes one document a job may be busy with the job's
  // earlier pages meanwhile.
  BusyWait busy(channel_);
  auto deadline = Clock::now() + timeout_;
  while (error == ErrorCode::None) {
    Record record{};
    std::uint8_t value = 0;
    error = next_answer(busy, deadline, record, value);
    if (error != ErrorCode::None) break;
    if (record == Record::Done) break;
    if (record == Record::Following) {
      error = follow_job();
      break;
    }
    if (record != Record::Sent) {
      error = unexpected(record, value);
      break;
    }
    // The whole document went: however long the destination takes to
    // answer, the job may print, so it is not called failed for a wait.
    deadline = Clock::time_point::max();
  }
  document_.reset();
  reap();
  return error;
}

ErrorCode QueueJob::follow_job() {
  if (channel_ != nullptr) channel_->following_job(true);
  ErrorCode error = ErrorCode::None;
  for (;;) {
    if (channel_ != nullptr && channel_->gave_up()) {
      // The helper ends when its input does; the job goes on.
      document_.reset();
      channel_->following_job(false);
      channel_->stopped_following();
      return ErrorCode::None;
    }
    if (!wait_(status_.get(), POLLIN, Clock::now() + kGiveUpCheck)) continue;
    Record record{};
    std::uint8_t value = 0;
    error = next_record(Clock::now() + timeout_, record, value);
    if (error == ErrorCode::None && record != Record::Done) error = unexpected(record, value);
    break;
  }
  if (channel_ != nullptr) channel_->following_job(false);
  return error;
}

int QueueJob::reap() {
  if (pid_ <= 0) return -1;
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
  return status;
}

}  // namespace printer
