#include "banner/print_stream.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>

#include "console/keys.hpp"
#include "console/posix_io.hpp"
#include "errors/raise.hpp"
#include "print_queue.hpp"
#include "system_errors.hpp"

namespace banner {

namespace {

constexpr std::size_t kFileBufferSize = std::size_t{64} * 1024;
constexpr char kCtrlZ = static_cast<char>(console::code::kCtrlZ);
// Between the tries of a write that a device refuses, so that a request to
// end the program is not kept waiting.
constexpr int kWaitSliceMs = 100;

using Clock = std::chrono::steady_clock;

// Raw transfer: Ctrl-Z never reaches the device.
std::string without_ctrl_z(std::string_view bytes) {
  std::string raw;
  raw.reserve(bytes.size());
  for (char c : bytes)
    if (c != kCtrlZ) raw += c;
  return raw;
}

// Empties an ordinary file that holds an earlier job. ext4 and XFS mark a
// file emptied to zero to be written out to disk when it is next closed
// (so that a rewrite that never syncs survives a crash as the new contents,
// not as nothing), and that write-out costs several times the job. The
// printer file need not survive a crash whole: at every moment it is empty
// or a prefix of the new job. The mark goes with the first close of any
// descriptor of the file, so a second descriptor, opened and closed while
// nothing is written yet, takes it off. Returns the errno of a failure, 0
// if none.
int empty_file(int fd) {
  if (ftruncate(fd, 0) != 0) return errno;
  char path[32] = "/proc/self/fd/";
  *std::to_chars(path + 14, path + sizeof path - 1, fd).ptr = '\0';
  int again = ::open(path, O_RDONLY | O_CLOEXEC);
  if (again < 0) again = ::open(path, O_WRONLY | O_CLOEXEC);  // a file we may only write
  if (again >= 0) ::close(again);
  return 0;
}

}  // namespace

PrintStream::PrintStream(Destination destination) : destination_(std::move(destination)) {
  // A spooler that goes away must be a write fault (EPIPE), and a file that
  // outgrows its size limit a full disk (EFBIG), not our end.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

PrintStream::~PrintStream() { close_quietly(); }

void PrintStream::open(const JobInfo& job) {
  if (is_open()) errors::raise_error(55);
  switch (destination_.kind) {
    case Destination::Kind::Queue: open_queue(job); return;
    case Destination::Kind::StandardOutput: open_path(STDOUT_FILENO, false); return;
    case Destination::Kind::Path: break;
  }
  if (reuse_kept_file()) return;
  // Without O_NONBLOCK a FIFO with no reader would hang the open; without
  // O_NOCTTY a serial printer could become the program's terminal.
  const int fd = ::open(destination_.name.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) errors::raise_error(open_error(errno, destination_.name));
  open_path(fd, true);
}

// A file that the next job empties again is kept open between jobs, where
// closing it could not report anything that the job's own writes did not:
// a job then costs no open and no close. Emptying it leaves the file
// system's mark to write it out at the last close (see empty_file), which
// is paid once for the run rather than a second descriptor for every job.
bool PrintStream::keeps_file_open(int fd) {
  if (keeps_files_open_ >= 0) return keeps_files_open_ == 1;  // the same file system as last time
  struct statfs fs {};
  if (fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x58465342UL:  // XFS
    case 0x01021994UL:  // tmpfs
      keeps_files_open_ = 1;
      return true;
    default: keeps_files_open_ = 0; return false;
  }
}

// The file of the last job, when the name still leads to it and it could
// be opened for writing now: emptied, and written from its start.
bool PrintStream::reuse_kept_file() {
  if (kept_fd_ < 0) return false;
  struct stat named {};
  const bool same = ::stat(destination_.name.c_str(), &named) == 0 && named.st_dev == kept_device_ &&
                    named.st_ino == kept_inode_ && S_ISREG(named.st_mode) &&
                    faccessat(AT_FDCWD, destination_.name.c_str(), W_OK, AT_EACCESS) == 0;
  const int fd = kept_fd_;
  kept_fd_ = -1;
  if (!same) {
    ::close(fd);
    keeps_files_open_ = -1;
    return false;
  }
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) {
    const int error = errno;
    ::close(fd);
    errors::raise_error(file_write_error(error));
  }
  fd_ = fd;
  owns_fd_ = true;
  target_ = Target::File;
  buffer_.clear();
  return true;
}

void PrintStream::open_path(int fd, bool owned) {
  struct stat target {};
  if (fstat(fd, &target) != 0) {
    if (owned) ::close(fd);
    errors::raise_error(57);
  }
  const bool raw = S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode) || S_ISSOCK(target.st_mode);
  // An ordinary file of our own is emptied; standard output is written
  // where it stands, as the shell opened it.
  if (!raw && owned && target.st_size > 0) {
    if (const int error = empty_file(fd)) {
      ::close(fd);
      errors::raise_error(file_write_error(error));
    }
  }
  // A printer on a serial line is a terminal: its output processing would
  // turn every LF into CR LF. Raw output for the job, its speed and framing
  // kept.
  terminal_modes_saved_ = raw && isatty(fd) == 1 && tcgetattr(fd, &terminal_modes_) == 0;
  if (terminal_modes_saved_) {
    termios modes = terminal_modes_;
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    if (tcsetattr(fd, TCSADRAIN, &modes) != 0) {
      terminal_modes_saved_ = false;
      if (owned) ::close(fd);
      errors::raise_error(57);  // the printer cannot be switched to raw transfer
    }
  }
  if (raw && !owned) {
    // Standard output keeps its own modes; only this job's writes wait.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  fd_ = fd;
  owns_fd_ = owned;
  target_ = raw ? Target::Device : Target::File;
  buffer_.clear();
}

void PrintStream::open_queue(const JobInfo& job) {
  const auto wait = [this](int fd, short events, Clock::time_point deadline) {
    for (;;) {
      const auto left =
          std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      pollfd ready{fd, events, 0};
      if (::poll(&ready, 1, static_cast<int>(std::min<long>(left, kWaitSliceMs))) > 0) return true;
      if (left == 0) return false;
      if (while_waiting_ && !ending_) while_waiting_();
    }
  };
  // Found when the first queue job needs it: the other runs never look.
  if (queue_helper_.empty()) queue_helper_ = QueueJob::installed_helper();
  auto start = QueueJob::start(queue_helper_, destination_, job.title, job.width, device_timeout_, wait);
  if (!start.job) errors::raise_error(start.error);
  queue_ = std::move(start.job);
  target_ = Target::Queue;
}

void PrintStream::write(std::string_view text) { write_bytes(text); }

void PrintStream::write_line(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  write_bytes(line);
}

void PrintStream::write_bytes(std::string_view bytes) {
  switch (target_) {
    case Target::Closed: errors::raise_error(52);
    case Target::Device: write_device(bytes); return;
    case Target::Queue:
      if (const int error = queue_->send(without_ctrl_z(bytes), device_timeout_, system_writes_))
        errors::raise_error(error);
      return;
    case Target::File: break;
  }
  buffer_.append(bytes);
  if (buffer_.size() >= kFileBufferSize) {
    if (const int error = flush_buffer()) errors::raise_error(file_write_error(error));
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
  const int error = write_waiting(fd_, without_ctrl_z(bytes));
  if (error == 0) return;
  if (error < 0) {
    // The system took part of the data and no more, without an error.
    close_quietly();
    errors::raise_error(57);
  }
  errors::raise_error(error == ETIMEDOUT ? 24 : device_write_error(error, fd_));
}

int PrintStream::write_waiting(int fd, std::string_view rest) {
  auto deadline = Clock::now() + device_timeout_;
  while (!rest.empty()) {
    ++system_writes_;
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n > 0) {
      rest.remove_prefix(static_cast<std::size_t>(n));
      deadline = Clock::now() + device_timeout_;
      continue;
    }
    if (n == 0) return -1;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return errno;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return ETIMEDOUT;
    // A FIFO wakes us when it has room. The parallel-port driver calls
    // itself always writable, so a quick wake-up still waits a little.
    pollfd out{fd, POLLOUT, 0};
    const int ready = ::poll(&out, 1, static_cast<int>(std::min<long>(left.count(), kWaitSliceMs)));
    if (ready > 0 && (out.revents & (POLLERR | POLLHUP)) == 0) console::sleep_ms(10);
    // A request to end the program is not kept waiting for the printer.
    if (while_waiting_) while_waiting_();
  }
  return 0;
}

void PrintStream::restore_terminal_output() {
  if (!terminal_modes_saved_) return;
  tcsetattr(fd_, TCSADRAIN, &terminal_modes_);
  terminal_modes_saved_ = false;
}

int PrintStream::close_descriptor() {
  restore_terminal_output();
  int error = 0;
  struct stat file {};
  if (owns_fd_ && target_ == Target::File && !ending_ && keeps_file_open(fd_) && fstat(fd_, &file) == 0) {
    kept_fd_ = fd_;
    kept_device_ = file.st_dev;
    kept_inode_ = file.st_ino;
  } else if (owns_fd_) {
    if (::close(fd_) != 0 && errno != EINTR) error = errno;
  } else if (target_ == Target::Device) {
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  }
  fd_ = -1;
  target_ = Target::Closed;
  return error;
}

void PrintStream::close() {
  switch (target_) {
    case Target::Closed: return;
    case Target::Queue: {
      const int error = queue_->finish(device_timeout_);
      queue_.reset();
      target_ = Target::Closed;
      if (error != 0) errors::raise_error(error);
      return;
    }
    case Target::Device: {
      if (const int error = close_descriptor()) errors::raise_error(57);
      return;
    }
    case Target::File: {
      const int write_error = flush_buffer();
      const int close_error = close_descriptor();
      if (write_error != 0) errors::raise_error(file_write_error(write_error));
      if (close_error != 0) errors::raise_error(file_write_error(close_error));
      return;
    }
  }
}

void PrintStream::close_quietly() noexcept {
  // Closing at the end of the program must not end it before the job is.
  ending_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{ending_};
  if (kept_fd_ >= 0) {
    ::close(kept_fd_);
    kept_fd_ = -1;
  }
  switch (target_) {
    case Target::Closed: return;
    case Target::Queue:
      // The job is finished with what it was sent; only a failure while
      // sending cancels it.
      queue_->finish(device_timeout_);
      queue_.reset();
      target_ = Target::Closed;
      return;
    case Target::File: flush_buffer(); break;
    case Target::Device: break;
  }
  close_descriptor();
}

}  // namespace banner
