// SPDX-License-Identifier: MIT
#pragma once
// A spooler for tests: holds a FIFO open for reading from before the
// program opens it, and collects every byte until the writer closes.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace testing_support {

class FifoReader {
 public:
  // `pause_us` between reads makes a slow spooler.
  explicit FifoReader(const std::string& path, int pause_us = 0) {
    // Opened without blocking and not inherited by the program under test,
    // so that the only reader is this one.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path);
    thread_ = std::thread([this, pause_us] {
      char buffer[4096];
      for (;;) {
        pollfd in{fd_, POLLIN, 0};
        ::poll(&in, 1, 5000);
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n == 0) break;  // the writer closed
        if (n > 0) received_.append(buffer, static_cast<std::size_t>(n));
        if (pause_us > 0) usleep(static_cast<useconds_t>(pause_us));
      }
    });
  }
  ~FifoReader() {
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  // Waits for the writer to close, then gives what it sent.
  const std::string& received() {
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  int fd_ = -1;
  std::thread thread_;
  std::string received_;
};

}  // namespace testing_support
