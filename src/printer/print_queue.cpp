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
// How often a wait for the helper asks whether the user gave the job up.
constexpr std::chrono::milliseconds kGiveUpCheck{200};

std::vector<std::string> helper_arguments(const QueueJob::Request& request) {
  std::vector<std::string> args = {kHelperName, "--format=" + std::string(format_name(request.queue.format)),
                                   "--busy-limit=" + std::to_string(request.busy_limit.count())};
  if (!request.queue.media.empty()) args.push_back("--media=" + request.queue.media);
  if (request.queue.copies > 0) args.push_back("--copies=" + std::to_string(request.queue.copies));
  if (request.queue.follow) args.emplace_back("--wait");
  if (request.ahead) args.emplace_back("--ahead");
  args.emplace_back("--");
  args.push_back(request.queue.name);
  return args;
}

// The job's frame: its own options, each ended by a NUL.
std::string job_frame(const QueueJob::Job& job) {
  std::string frame(1, queue_protocol::kJobFrame);
  frame += "--title=" + job.title + '\0';
  frame += "--width=" + std::to_string(job.width) + '\0';
  if (job.sign) frame += std::string("--sign") + '\0';
  return frame;
}

// Starts the helper with the document pipe as its standard input, the
// status pipe as descriptor 3 and nothing of the terminal, which the
// program's screen owns. The signals that end the program do not cut the
// job short: the helper learns of an ending from its input.
int spawn_queue_helper(const QueueJob::Request& request, const base::Pipe& document, const base::Pipe& status,
                       pid_t& pid) {
  return spawn_helper(request.helper, helper_arguments(request),
                      {{document.read.get(), STDIN_FILENO}, {status.write.get(), queue_protocol::kStatusDescriptor}},
                      pid);
}

}  // namespace

std::string QueueJob::installed_helper() { return printer::installed_helper(kHelperName); }

QueueJob::QueueJob(pid_t pid, base::UniqueFd document, base::UniqueFd status, const Request& request)
    : pid_(pid),
      document_(std::move(document)),
      status_(std::move(status)),
      timeout_(request.timeout),
      busy_limit_(request.busy_limit),
      channel_(nullptr),
      destination_(request.queue) {}

QueueJob::~QueueJob() {
  if (pid_ <= 0) return;
  if (ends_by_itself_) {
    // A program that ends first leaves it to the system to collect.
    (void)ended();
    return;
  }
  // No job was made: nothing to cancel, nothing to wait for.
  if (!begun_) kill(pid_, SIGKILL);
  document_.reset();  // an unfinished job: the helper cancels it
  reap();
}

bool QueueJob::ended() {
  if (pid_ <= 0) return true;
  if (ends_by_itself_ && Clock::now() > left_at_ + timeout_) {
    // Given the whole time-out to cancel, as reap() gives it.
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  } else if (waitpid(pid_, nullptr, WNOHANG) != pid_) {
    return false;
  }
  pid_ = -1;
  return true;
}

QueueJob::Start QueueJob::launch(const Request& request) {
  base::Pipe document;
  base::Pipe status;
  for (base::Pipe* pipe : {&document, &status})
    if (const int error = base::open_pipe(*pipe); error != 0) return {nullptr, spawn_error(error), {}};
  pid_t pid = -1;
  if (const int spawned = spawn_queue_helper(request, document, status, pid); spawned != 0)
    return {nullptr, spawn_error(spawned),
            "the print-queue helper cannot run: " + std::generic_category().message(spawned)};
  // The helper has its own copies of its ends now. Ours are closed, so that
  // the pipes close when the helper exits.
  document.read.reset();
  status.write.reset();
  fcntl(document.write.get(), F_SETFL, O_NONBLOCK);
  return {std::unique_ptr<QueueJob>(new QueueJob(pid, std::move(document.write), std::move(status.read), request)),
          ErrorCode::None,
          {}};
}

ErrorCode QueueJob::begin(const Job& job, Wait wait, UserChannel* channel) {
  wait_ = std::move(wait);
  channel_ = channel;
  begun_ = true;
  long writes = 0;
  if (const ErrorCode error = write_frame(framed(job_frame(job)), writes); error != ErrorCode::None) return error;
  return wait_for(Record::Ready);
}

ErrorCode QueueJob::wait_for(Record goal) {
  const ErrorCode error = take_records_until(goal);
  // A busy wait ends with the wait for the records, however that ends.
  busy_over();
  return error;
}

ErrorCode QueueJob::take_records_until(Record goal) {
  for (;;) {
    Said said;
    if (const ErrorCode error = next_said(said); error != ErrorCode::None || stopped_following_) return error;
    // A busy wait lasts until the helper says something of the job again.
    if (said.record != Record::Busy && said.record != Record::Notice && said.record != Record::Alive) busy_over();
    switch (said.record) {
      case Record::Alive: break;
      case Record::Notice:
        // The printer's state, which is no failure: the job goes on.
        if (channel_ != nullptr && !said.words.empty()) channel_->report(said.words);
        break;
      case Record::Busy: busy_begins(said.words); break;
      case Record::Password:
        // Asked only before the document: after it, the helper's input is
        // the document's.
        if (goal != Record::Ready) return unexpected(said);
        if (const ErrorCode error = answer_password(said.words); error != ErrorCode::None) return error;
        break;
      case Record::Connected: phase_ = Phase::Create; break;
      case Record::Job: name_job(said.words); break;
      case Record::Page:
        // The next page's job of a printer that takes one document a job:
        // created as the first was.
        if (phase_ != Phase::Sent) return unexpected(said);
        phase_ = Phase::Create;
        break;
      case Record::Ready:
        if (goal == Record::Ready) {
          phase_ = Phase::Send;
          return ErrorCode::None;
        }
        // A page's job, which takes the page the helper has.
        if (phase_ != Phase::Create) return unexpected(said);
        phase_ = Phase::Send;
        break;
      case Record::Sent: phase_ = Phase::Sent; break;
      case Record::Following:
        phase_ = Phase::Follow;
        if (channel_ != nullptr) channel_->following_job(true);
        break;
      case Record::Done:
        if (goal != Record::Done) return unexpected(said);
        return ErrorCode::None;
      default: return unexpected(said);
    }
  }
}

QueueJob::Clock::time_point QueueJob::deadline() const {
  if (busy_) return Clock::now() + busy_limit_ + timeout_;
  if (phase_ == Phase::Sent) return Clock::time_point::max();
  return Clock::now() + timeout_;
}

ErrorCode QueueJob::next_said(Said& said) {
  if (failure_ != ErrorCode::None) return failure_;
  if (!status_.valid()) return failure_ = ErrorCode::DeviceFault;
  const auto by = deadline();
  for (;;) {
    unsigned char head[2] = {};
    if (const ErrorCode error = read_status(head, sizeof head, by); error != ErrorCode::None || stopped_following_)
      return error;
    said.record = static_cast<Record>(head[0]);
    said.value = head[1];
    if (said.record != Record::Words) return ErrorCode::None;
    // The words of the record that follows: text from outside, kept so
    // that it can be shown safely.
    std::string words(head[1], '\0');
    if (const ErrorCode error = read_status(words.data(), words.size(), by);
        error != ErrorCode::None || stopped_following_)
      return error;
    said.words = base::visible_text(words);
  }
}

QueueJob::Waited QueueJob::await(int fd, short events, Clock::time_point by) {
  for (;;) {
    // Heard within a slice however much the helper says.
    if (Clock::now() >= next_look_) {
      next_look_ = Clock::now() + kGiveUpCheck;
      if (channel_ != nullptr && channel_->gave_up()) return Waited::GaveUp;
    }
    if (wait_(fd, events, std::min(by, next_look_))) return Waited::Ready;
    if (Clock::now() >= by) return Waited::TimedOut;
  }
}

ErrorCode QueueJob::read_status(void* into, std::size_t size, Clock::time_point by) {
  auto* bytes = static_cast<unsigned char*>(into);
  for (std::size_t have = 0; have < size;) {
    switch (await(status_.get(), POLLIN, by)) {
      case Waited::GaveUp: return user_gave_up();
      case Waited::TimedOut: return timed_out();
      case Waited::Ready: break;
    }
    const ssize_t n = ::read(status_.get(), bytes + have, size - have);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return helper_ended();
    have += static_cast<std::size_t>(n);
  }
  return ErrorCode::None;
}

ErrorCode QueueJob::user_gave_up() {
  leave_to_end();
  if (phase_ == Phase::Follow) {
    stopped_following_ = true;
    if (channel_ != nullptr) channel_->stopped_following();
    return ErrorCode::None;
  }
  note_ = busy_                   ? "gave up waiting for the busy printer"
          : phase_ == Phase::Sent ? "gave up waiting for the printer's answer; it may have the job"
                                  : "gave up waiting for the printer";
  return failure_ = ErrorCode::DeviceTimeout;
}

ErrorCode QueueJob::timed_out() {
  // Left to cancel by itself, as when the user gives up: collecting it here
  // would hold the program, deaf to Ctrl-C, for another time-out.
  leave_to_end();
  if (note_.empty()) note_ = timed_out_words();
  return failure_ = ErrorCode::DeviceTimeout;
}

const char* QueueJob::timed_out_words() const {
  if (busy_) return "the printer stayed busy";
  switch (phase_) {
    case Phase::Connect:
    case Phase::Create: return "the printer did not answer in time";
    case Phase::Send: return "the printer did not take the document in time";
    case Phase::Follow: return "the printer did not answer about the job in time";
    case Phase::Sent: break;  // waited for as long as the helper lives
  }
  return "the printer did not answer in time";
}

// Tells the channel when the job starts and stops waiting for a busy
// printer.
void QueueJob::busy_begins(const std::string& words) {
  if (busy_) return;
  busy_ = true;
  if (channel_ != nullptr) channel_->busy_wait_begins(words);
}

void QueueJob::busy_over() {
  if (busy_ && channel_ != nullptr) channel_->busy_wait_over();
  busy_ = false;
}

ErrorCode QueueJob::answer_password(const std::string& prompt) {
  // The password goes from the user's answer to the helper, and nowhere
  // else: the frame's head is written first, then the answer as it lies.
  base::SecretBuffer answer;
  const bool given = channel_ != nullptr && channel_->read_password(prompt, answer);
  unsigned char head[kFrameHeader + 1];
  put_frame_length(static_cast<std::uint32_t>(1 + answer.size()), head);
  head[kFrameHeader] =
      static_cast<unsigned char>(given ? queue_protocol::kPasswordGiven : queue_protocol::kPasswordRefused);
  long writes = 0;
  ErrorCode error = write_frame({reinterpret_cast<const char*>(head), sizeof head}, writes);
  if (error == ErrorCode::None && !answer.empty()) error = write_frame(answer.view(), writes);
  return error;
}

void QueueJob::name_job(const std::string& request_id) {
  if (request_id.empty()) return;
  job_label_ = destination_.job_label(request_id);
  if (channel_ != nullptr) channel_->job_named(request_id, job_label_);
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

ErrorCode QueueJob::unexpected(const Said& said) {
  note_ = said.words;
  const bool said_why = said.record == Record::Failed && said.value != 0;
  return failure_ = said_why ? base::error_code(said.value) : ErrorCode::DeviceIoError;
}

ErrorCode QueueJob::pending_failure() {
  while (failure_ == ErrorCode::None && status_.valid()) {
    pollfd in{status_.get(), POLLIN, 0};
    if (::poll(&in, 1, 0) <= 0) return ErrorCode::None;
    // The helper says something while the document goes: a notice is told,
    // anything else is its failure.
    Said said;
    if (const ErrorCode error = next_said(said); error != ErrorCode::None) return error;
    if (said.record == Record::Alive) continue;
    if (said.record == Record::Job) {
      name_job(said.words);
      continue;
    }
    if (said.record == Record::Notice) {
      if (channel_ != nullptr && !said.words.empty()) channel_->report(said.words);
      continue;
    }
    return unexpected(said);
  }
  return failure_;
}

ErrorCode QueueJob::write_frame(std::string_view frame, long& writes) {
  auto by = Clock::now() + timeout_;
  while (!frame.empty()) {
    ++writes;
    const ssize_t n = ::write(document_.get(), frame.data(), frame.size());
    if (n > 0) {
      frame.remove_prefix(static_cast<std::size_t>(n));
      by = Clock::now() + timeout_;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (const ErrorCode failure = pending_failure(); failure != ErrorCode::None) return failure;
      switch (await(document_.get(), POLLOUT, by)) {
        case Waited::GaveUp: return user_gave_up();
        case Waited::TimedOut: return timed_out();
        case Waited::Ready: continue;
      }
    }
    // The helper is gone: what it said before it went is the error.
    Said said;
    const ErrorCode failure = next_said(said);
    if (failure != ErrorCode::None) return failure;
    const ErrorCode told = unexpected(said);
    return told != ErrorCode::DeviceIoError ? told : ErrorCode::DeviceFault;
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
  if (error == ErrorCode::None) error = wait_for(Record::Done);
  if (phase_ == Phase::Follow && channel_ != nullptr) channel_->following_job(false);
  // Done is the helper's last word: it ends by itself.
  if (error == ErrorCode::None && !stopped_following_) leave_to_end();
  if (!ends_by_itself_) {
    document_.reset();
    reap();
  }
  return error;
}

void QueueJob::leave_to_end() {
  document_.reset();
  status_.reset();
  ends_by_itself_ = true;
  left_at_ = Clock::now();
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
