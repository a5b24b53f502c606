#include "banner/print_stream.hpp"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "console/keys.hpp"
#include "console/posix_io.hpp"
#include "errors/raise.hpp"

namespace banner {

namespace {

constexpr std::size_t kFileBufferSize = std::size_t{64} * 1024;
constexpr char kCtrlZ = static_cast<char>(console::code::kCtrlZ);

bool is_dangling_link(const std::string& name) {
  struct stat link {};
  return lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
}

bool is_fifo(const std::string& name) {
  struct stat target {};
  return stat(name.c_str(), &target) == 0 && S_ISFIFO(target.st_mode);
}

bool current_directory_unusable() {
  struct stat here {};
  if (stat(".", &here) != 0) return true;
  if (here.st_nlink == 0) return true;  // removed while we stand in it
  return access(".", R_OK | X_OK) != 0;
}

int open_error(int error, const std::string& name) {
  switch (error) {
    case EMFILE:
    case ENFILE:
    case ENOSPC:
    case EDQUOT: return 67;
    default: break;
  }
  if (current_directory_unusable()) return 68;
  switch (error) {
    case ENOENT: return is_dangling_link(name) ? 76 : 53;
    case ENOTDIR: return 76;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP: return 75;
    case EROFS:
    case ETXTBSY:
    case EBUSY: return 70;
    case ENXIO: return is_fifo(name) ? 24 : 68;
    case ENODEV: return 68;
    default: return 57;
  }
}

int file_write_error(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 61;
    case EROFS:
    case EACCES:
    case EPERM: return 70;
    default: return 57;
  }
}

// A printer that answers LPGETSTATUS tells why it failed.
int printer_status_error(int fd) {
  int status = 0;
  if (ioctl(fd, LPGETSTATUS, &status) != 0) return 57;
  if ((status & LP_POUTPA) != 0) return 27;
  if ((status & LP_PSELECD) == 0) return 24;
  if ((status & LP_PERRORP) == 0) return 25;
  return 57;
}

int device_write_error(int error, int fd) {
  switch (error) {
    case ENOSPC: return 27;
    case EPIPE:
    case ECONNRESET: return 25;
    case EIO: return printer_status_error(fd);
    case ENODEV:
    case ENXIO: return 68;
    default: return 57;
  }
}

}  // namespace

PrintStream::PrintStream(std::string name) : name_(std::move(name)) {
  // A spooler that goes away must be a write fault (EPIPE), not our end.
  std::signal(SIGPIPE, SIG_IGN);
}

PrintStream::~PrintStream() { close_quietly(); }

std::string PrintStream::description() const {
  return name_.find('/') == std::string::npos ? name_ + " in the current directory" : name_;
}

void PrintStream::open() {
  if (is_open()) errors::raise_error(55);
  // Without O_NONBLOCK a FIFO with no reader would hang the open.
  const int fd = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) errors::raise_error(open_error(errno, name_));
  struct stat target {};
  if (fstat(fd, &target) != 0) {
    ::close(fd);
    errors::raise_error(57);
  }
  const bool raw = S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode);
  // O_NONBLOCK means nothing to an ordinary file, so it may stay set.
  // An ordinary file is emptied down to one byte, which the job's first
  // write replaces: on ext4 a truncation to zero makes the close wait for
  // the data to be flushed, ten times the cost of the whole job.
  const bool stale_byte = !raw && target.st_size > 0;
  if (stale_byte && ftruncate(fd, 1) != 0) {
    const int error = errno;
    ::close(fd);
    errors::raise_error(file_write_error(error));
  }
  fd_ = fd;
  raw_ = raw;
  stale_byte_ = stale_byte;
  file_length_ = 0;
  buffer_.clear();
}

void PrintStream::write(std::string_view text) { write_bytes(text); }

void PrintStream::write_line(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  write_bytes(line);
}

void PrintStream::write_bytes(std::string_view bytes) {
  if (!is_open()) errors::raise_error(52);
  if (raw_) {
    write_device(bytes);
    return;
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
      file_length_ += n;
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
  // Raw transfer: Ctrl-Z never reaches the device.
  std::string raw;
  raw.reserve(bytes.size());
  for (char c : bytes)
    if (c != kCtrlZ) raw += c;

  using Clock = std::chrono::steady_clock;
  std::string_view rest(raw);
  auto deadline = Clock::now() + device_timeout_;
  while (!rest.empty()) {
    ++system_writes_;
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n > 0) {
      rest.remove_prefix(static_cast<std::size_t>(n));
      deadline = Clock::now() + device_timeout_;
      continue;
    }
    if (n == 0) {
      // The system took part of the data and no more, without an error.
      close_quietly();
      errors::raise_error(57);
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) errors::raise_error(device_write_error(errno, fd_));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) errors::raise_error(24);
    // A FIFO wakes us when it has room. The parallel-port driver calls
    // itself always writable, so a quick wake-up still waits a little.
    pollfd out{fd_, POLLOUT, 0};
    const int ready = ::poll(&out, 1, static_cast<int>(std::min<long>(left.count(), 100)));
    if (ready > 0 && (out.revents & (POLLERR | POLLHUP)) == 0) console::sleep_ms(10);
    // A request to end the program is not kept waiting for the printer.
    if (while_waiting_) while_waiting_();
  }
}

int PrintStream::close_descriptor() {
  // A job that wrote nothing must not leave the byte that open() kept.
  const int cut = stale_byte_ && file_length_ == 0 && ftruncate(fd_, 0) != 0 ? errno : 0;
  const int result = ::close(fd_);
  const int error = result != 0 && errno != EINTR ? errno : cut;
  fd_ = -1;
  raw_ = false;
  return error;
}

void PrintStream::close() {
  if (!is_open()) return;
  const bool raw = raw_;
  const int write_error = raw ? 0 : flush_buffer();
  const int close_error = close_descriptor();
  if (write_error != 0) errors::raise_error(file_write_error(write_error));
  if (close_error != 0) errors::raise_error(raw ? 57 : file_write_error(close_error));
}

void PrintStream::close_quietly() noexcept {
  if (!is_open()) return;
  if (!raw_) flush_buffer();
  close_descriptor();
}

}  // namespace banner
