#include "base/posix_io.hpp"

#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace base {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void sleep_ms(int milliseconds) {
  timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

int UniqueFd::reset(int fd) {
  int error = 0;
  if (fd_ >= 0 && ::close(fd_) != 0 && errno != EINTR) error = errno;
  fd_ = fd;
  return error;
}

}  // namespace base
