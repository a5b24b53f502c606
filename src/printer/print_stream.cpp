// SPDX-License-Identifier: MIT
#include "printer/print_stream.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/raise.hpp"
#include "print_queue.hpp"
#include "printer/helper_process.hpp"
#include "printer/page_layout.hpp"
#include "printer/system_errors.hpp"

namespace printer {

namespace {

using base::raise_error;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFileBufferSize = std::size_t{64} * 1024;
// The DOS end-of-file mark, which raw transfer never hands to a device.
constexpr char kCtrlZ = 26;
// Between the tries of a write that a device refuses, so that a request to
// end the program is not kept waiting.
constexpr int kWaitSliceMs = 100;
// The parallel-port driver calls itself always writable while its printer
// is busy, so a wake-up that finds it "ready" still waits this long.
constexpr int kBusyPrinterPauseMs = 10;

// The bytes without their byte 26. Most jobs hold none: they are given as
// they are, and a copy is made in `kept` only where one is to be dropped.
std::string_view without_ctrl_z(std::string_view bytes, std::string& kept) {
  if (bytes.find(kCtrlZ) == std::string_view::npos) return bytes;
  kept.clear();
  kept.reserve(bytes.size());
  for (char c : bytes)
    if (c != kCtrlZ) kept += c;
  return kept;
}

bool is_raw_target(const struct stat& target) {
  return S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode) || S_ISSOCK(target.st_mode);
}

long milliseconds_until(Clock::time_point deadline) {
  return std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
}

}  // namespace

PrintStream::PrintStream(Destination destination) : destination_(std::move(destination)) {}

PrintStream::~PrintStream() { close_quietly(); }

void PrintStream::open(const JobInfo& job) {
  if (is_open()) raise_error(ErrorCode::FileAlreadyOpen);
  reader_gone_ = false;
  job_ = job;
  failure_note_.clear();
  job_label_.clear();
  switch (destination_.kind) {
    case Destination::Kind::Queue: open_queue(job); return;
    case Destination::Kind::StandardOutput: take_descriptor(STDOUT_FILENO, false); break;
    case Destination::Kind::Path: open_named_file(); break;
  }
  page_document_ =
      destination_.format == Format::Pdf || destination_.format == Format::Raster || is_picture(destination_.format);
  document_.clear();
  terminal_characters_.reset();
  if (destination_.kind == Destination::Kind::StandardOutput && !page_document_ && isatty(STDOUT_FILENO) == 1)
    terminal_characters_ = std::make_unique<base::LocaleCharacters>();
}

void PrintStream::open_named_file() {
  // One open serves every kind of target: O_TRUNC empties an ordinary file
  // and means nothing to a FIFO or a device. Without O_NONBLOCK a FIFO with
  // no reader would hang the open; without O_NOCTTY a serial printer could
  // become the program's terminal.
  const int fd =
      ::open(destination_.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) raise_error(open_error(errno, destination_.name));
  owned_fd_.reset(fd);
  take_descriptor(fd, true);
}

// Standard output is written where it stands, as the shell opened it, and
// none of its modes are changed: its file description is shared with the
// shell, which a kill in mid-job would leave with them.
void PrintStream::take_descriptor(int fd, bool owned) {
  struct stat target {};
  if (fstat(fd, &target) != 0) {
    owned_fd_.reset();
    raise_error(ErrorCode::DeviceIoError);
  }
  fd_ = fd;
  buffer_.clear();
  if (!is_raw_target(target)) {
    target_ = Target::File;
    return;
  }
  if (owned && isatty(fd) == 1) make_serial_output_raw();
  target_ = Target::Device;
}

// A printer on a serial line is a terminal: its output processing would
// turn every LF into CR LF. Raw output for the job, its speed and framing
// kept, and its modes put back when the job closes.
void PrintStream::make_serial_output_raw() {
  if (tcgetattr(fd_, &serial_modes_) != 0) return;
  termios raw = serial_modes_;
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  if (tcsetattr(fd_, TCSADRAIN, &raw) != 0) {
    owned_fd_.reset();
    fd_ = -1;
    raise_error(ErrorCode::DeviceIoError);  // the printer cannot be switched to raw transfer
  }
  serial_modes_saved_ = true;
}

void PrintStream::open_queue(const JobInfo& job) {
  auto wait = [this](int fd, short events, Clock::time_point deadline) {
    for (;;) {
      const long left = milliseconds_until(deadline);
      pollfd ready{fd, events, 0};
      if (::poll(&ready, 1, static_cast<int>(std::min<long>(left, kWaitSliceMs))) > 0) return true;
      if (left == 0) return false;
      if (while_waiting_ && !closing_quietly_) while_waiting_();
    }
  };
  // The last job's helper has long ended by now.
  if (finished_queue_) finished_queue_->collect();
  finished_queue_.reset();
  prepare();
  if (!prepared_) {
    failure_note_ = prepare_note_;
    raise_error(prepare_error_);
  }
  std::unique_ptr<QueueJob> started = std::move(prepared_);
  const ErrorCode error = started->begin(QueueJob::Job{job.title, job.width, job.sign}, std::move(wait), channel_);
  job_label_ = started->job_label();
  if (error != ErrorCode::None) {
    failure_note_ = started->failure_note();
    raise_error(error);
  }
  queue_ = std::move(started);
  target_ = Target::Queue;
}

void PrintStream::prepare() {
  if (destination_.kind != Destination::Kind::Queue || prepared_) return;
  // Found when the first queue job needs it: the other runs never look.
  if (queue_helper_.empty()) queue_helper_ = QueueJob::installed_helper();
  QueueJob::Start launched = QueueJob::launch({queue_helper_, destination_, device_timeout_, busy_limit_});
  prepared_ = std::move(launched.job);
  prepare_error_ = launched.error;
  prepare_note_ = launched.note;
}

void PrintStream::write(std::string_view text) { write_bytes(text); }

void PrintStream::write_line(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  write_bytes(line);
}

void PrintStream::write_bytes(std::string_view bytes) {
  if (terminal_characters_ && target_ != Target::Closed) {
    write_target(base::cp437_in_locale(bytes, *terminal_characters_));
  } else {
    write_target(bytes);
  }
}

void PrintStream::write_target(std::string_view bytes) {
  if (page_document_ && target_ != Target::Closed) {
    document_.append(bytes);
    return;
  }
  switch (target_) {
    case Target::Closed: raise_error(ErrorCode::BadFileNumber);
    case Target::Device: write_device(bytes); return;
    case Target::Queue: {
      std::string kept;
      if (const ErrorCode error = queue_->send(without_ctrl_z(bytes, kept), system_writes_); error != ErrorCode::None) {
        failure_note_ = queue_->failure_note();
        job_label_ = queue_->job_label();
        raise_error(error);
      }
      return;
    }
    case Target::File: break;
  }
  buffer_.append(bytes);
  if (buffer_.size() >= kFileBufferSize) {
    if (const int error = flush_buffer()) raise_error(file_write_error(error));
  }
}

int PrintStream::flush_buffer() {
  std::string_view rest(buffer_);
  int error = 0;
  while (!rest.empty()) {
    ++system_writes_;
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n > 0) {
      rest.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      error = n < 0 ? errno : ENOSPC;
      break;
    }
  }
  // What the system did not take is lost with the failed write.
  buffer_.clear();
  return error;
}

void PrintStream::write_device(std::string_view bytes) {
  std::string kept;
  raise_device_write(write_waiting(without_ctrl_z(bytes, kept)));
}

void PrintStream::raise_device_write(const DeviceWrite& result) {
  switch (result.outcome) {
    case DeviceWrite::Outcome::Written: return;
    case DeviceWrite::Outcome::TimedOut: raise_error(ErrorCode::DeviceTimeout);
    case DeviceWrite::Outcome::TookNothing:
      // The system took part of the data and no more, without an error:
      // the stream is closed, and the rest of the job is not open.
      close_quietly();
      raise_error(ErrorCode::DeviceIoError);
    case DeviceWrite::Outcome::Failed:
      // Standard output's reader went away, as a filter's does (head -1):
      // the end of the run, not a fault of the printer.
      if (result.system_error == EPIPE && destination_.kind == Destination::Kind::StandardOutput) reader_gone_ = true;
      raise_error(device_write_error(result.system_error, fd_));
  }
}

// Standard output may be a blocking descriptor: it is first asked whether
// it can take bytes, so that a device that takes none cannot hold the
// program past the time-out.
PrintStream::Readiness PrintStream::wait_for_standard_output(Clock::time_point deadline) {
  pollfd out{fd_, POLLOUT, 0};
  const long left = milliseconds_until(deadline);
  const int ready = ::poll(&out, 1, static_cast<int>(std::min<long>(left, kWaitSliceMs)));
  if (ready > 0) return Readiness::Ready;
  if (ready == 0 && left == 0) return Readiness::TimedOut;
  // A signal, or a slice of the wait gone: a request to end may act.
  if (ready == 0 && while_waiting_) while_waiting_();
  return Readiness::NotYet;
}

PrintStream::DeviceWrite PrintStream::write_waiting(std::string_view rest) {
  // Our own descriptor is non-blocking, and a refused write comes back at
  // once.
  const bool may_block = !owned_fd_.valid();
  auto deadline = Clock::now() + device_timeout_;
  while (!rest.empty()) {
    if (may_block) {
      const Readiness readiness = wait_for_standard_output(deadline);
      if (readiness == Readiness::TimedOut) return {DeviceWrite::Outcome::TimedOut};
      if (readiness == Readiness::NotYet) continue;
    }
    ++system_writes_;
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n > 0) {
      rest.remove_prefix(static_cast<std::size_t>(n));
      deadline = Clock::now() + device_timeout_;
      continue;
    }
    if (n == 0) return {DeviceWrite::Outcome::TookNothing};
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return {DeviceWrite::Outcome::Failed, errno};
    // The device refused for now.
    const long left = milliseconds_until(deadline);
    if (left == 0) return {DeviceWrite::Outcome::TimedOut};
    wait_writable(static_cast<int>(std::min<long>(left, kWaitSliceMs)));
  }
  return {};
}

void PrintStream::wait_writable(int milliseconds) {
  // A FIFO wakes us when it has room.
  pollfd out{fd_, POLLOUT, 0};
  const int ready = ::poll(&out, 1, milliseconds);
  if (ready > 0 && (out.revents & (POLLERR | POLLHUP)) == 0) base::sleep_ms(kBusyPrinterPauseMs);
  // A request to end the program is not kept waiting for the printer.
  if (while_waiting_) while_waiting_();
}

int PrintStream::release_descriptor() {
  if (serial_modes_saved_) {
    tcsetattr(fd_, TCSADRAIN, &serial_modes_);
    serial_modes_saved_ = false;
  }
  fd_ = -1;
  target_ = Target::Closed;
  return owned_fd_.reset();
}

ErrorCode PrintStream::finish_queue_job() {
  // A request to end the program while the job waits for the print
  // service closes the stream again from inside the wait, and ends the
  // program once the job is done: only the outermost close lets it go.
  ++queue_closes_;
  const ErrorCode error = queue_->finish();
  failure_note_ = queue_->failure_note();
  job_label_ = queue_->job_label();
  if (--queue_closes_ == 0) {
    finished_queue_ = std::move(queue_);
    target_ = Target::Closed;
    if (prepare_ahead_) prepare();
  }
  return error;
}

ErrorCode PrintStream::write_page_document() {
  page_document_ = false;
  PageRequest request;
  switch (destination_.format) {
    case Format::Raster: request.kind = PageRequest::Kind::PwgRaster; break;
    case Format::Png: request.kind = PageRequest::Kind::Png; break;
    case Format::Svg: request.kind = PageRequest::Kind::Svg; break;
    default: request.kind = PageRequest::Kind::Pdf; break;
  }
  request.width = job_.width;
  request.title = job_.title;
  request.sign = job_.sign;
  // The medium named, or the system's paper, which the helper asks libpaper
  // for.
  if (!destination_.media.empty())
    request.page = destination_.media_page ? destination_.media_page : media_size(destination_.media);
  std::string& helper = request.kind == PageRequest::Kind::Pdf         ? pdf_helper_
                        : request.kind == PageRequest::Kind::PwgRaster ? raster_helper_
                                                                       : picture_helper_;
  if (helper.empty()) helper = installed_helper(page_helper_name(request.kind));
  // An ordinary file gets the document from the helper itself: the program
  // would only copy it there.
  int output = -1;
  if (target_ == Target::File) {
    if (const int error = flush_buffer(); error != 0) return file_write_error(error);
    output = fd_;
  }
  const PageDocument made_document = make_page_document(helper, request, document_, {}, output);
  document_.clear();
  if (made_document.error != ErrorCode::None) {
    failure_note_ = made_document.note;
    return made_document.error;
  }
  if (target_ == Target::Device) {
    const DeviceWrite result = write_waiting(made_document.bytes);  // a document: every byte as it is
    if (result.outcome != DeviceWrite::Outcome::Written) raise_device_write(result);
    return ErrorCode::None;
  }
  buffer_ += made_document.bytes;
  return ErrorCode::None;
}

void PrintStream::close() {
  if (page_document_ && target_ != Target::Closed) {
    if (const ErrorCode error = write_page_document(); error != ErrorCode::None) {
      close_quietly();
      raise_error(error);
    }
  }
  switch (target_) {
    case Target::Closed: return;
    case Target::Queue: {
      if (const ErrorCode error = finish_queue_job(); error != ErrorCode::None) raise_error(error);
      return;
    }
    case Target::Device: {
      if (release_descriptor() != 0) raise_error(ErrorCode::DeviceIoError);
      return;
    }
    case Target::File: {
      // The close of an ordinary file reports what writing it out found.
      const int write_error = flush_buffer();
      const int close_error = release_descriptor();
      if (write_error != 0) raise_error(file_write_error(write_error));
      if (close_error != 0) raise_error(file_write_error(close_error));
      return;
    }
  }
}

void PrintStream::close_quietly() noexcept {
  // Closing at the end of the program must not end it before the job is.
  closing_quietly_ = true;
  // A page document is made of what the job wrote; a device that fails it
  // here fails silently.
  if (page_document_ && target_ != Target::Closed) {
    base::run_routine([this] { write_page_document(); });
  }
  switch (target_) {
    case Target::Closed: break;
    // The job is finished with what it was sent; only a failure while
    // sending cancels it.
    case Target::Queue: finish_queue_job(); break;
    case Target::File:
      flush_buffer();
      release_descriptor();
      break;
    case Target::Device: release_descriptor(); break;
  }
  closing_quietly_ = false;
}

}  // namespace printer
