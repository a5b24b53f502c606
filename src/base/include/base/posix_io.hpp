// SPDX-License-Identifier: MIT
#pragma once
// Small POSIX helpers that every part of the program uses the same way.

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// Writes every byte, going on after a signal and after a partial write.
// False when the descriptor stops taking bytes (the reader went away, the
// device is full); what was taken before stays written. Async-signal-safe.
bool write_all(int fd, std::string_view bytes);

// The whole of a small file (at most `limit` bytes); "" when it cannot be
// read.
std::string read_small_file(const std::string& path, std::size_t limit = std::size_t{1} << 16);

// Reads exactly `size` bytes, going on after a signal and after a short
// read; false when the descriptor ends (or fails) first.
bool read_exactly(int fd, void* into, std::size_t size);

// What the descriptor gives until it ends, at most `limit` bytes.
std::string read_all(int fd, std::size_t limit);

// Where a file that is installed with the program (a helper, the terminal
// module) is: beside the running program when it is there (a build tree,
// or one helper beside another), else in the helpers' directory,
// libexec/vellomar once installed (VELLOMAR_HELPER_DIR, seen from the
// program's directory). `beside_test` is access(2)'s test of the one
// beside (X_OK for a program to run). The program's directory comes from
// /proc/self/exe only; where that cannot be read the answer is "", so
// that nothing is ever looked for in the current directory or on a search
// path.
std::string installed_file(std::string_view name, int beside_test);

// Sleeps for the whole time, going on after a signal.
void sleep_ms(int milliseconds);

// Ends the process by the signal, as its sender (or a shell) expects: the
// default action back, the signal unblocked and raised. A process that still
// lives then (the signal's default is to be ignored) exits with 128 + the
// signal, the status a shell shows for it. Async-signal-safe.
[[noreturn]] void end_by_signal(int signal);

// A descriptor that is closed when its owner goes: -1 owns nothing.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes what it owns and takes `fd`; the errno of a failed close, 0 if
  // none. A close interrupted by a signal has still closed the descriptor.
  int reset(int fd = -1);

 private:
  int fd_ = -1;
};

// A pipe whose two ends close themselves, and close on exec.
struct Pipe {
  UniqueFd read;
  UniqueFd write;
};
// Opens the pipe: 0, or errno's number when it cannot.
int open_pipe(Pipe& pipe);

}  // namespace base
