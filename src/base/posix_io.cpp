// SPDX-License-Identifier: MIT
#include "base/posix_io.hpp"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#ifndef VELLOMAR_HELPER_DIR
// Wraps system calls for files, pipes, sleeping and death by signal, so that callers need not
// handle short transfers or interrupted calls themselves. The read and write loops retry on EINTR
// and advance by what each call moved. Failure shows in the return value: an empty string, false
// or an errno.
#define VELLOMAR_HELPER_DIR "../libexec/vellomar"
#endif

namespace base {

namespace {

// The directory the running program's file is in; "" when it cannot be
// told.
std::string program_directory() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string self(path, static_cast<std::size_t>(n));
  return self.substr(0, self.find_last_of('/'));
}

}  // namespace

std::string installed_file(std::string_view name, int beside_test) {
  const std::string here = program_directory();
  if (here.empty()) return {};
  std::string beside = here + "/" + std::string(name);
  // A file beside the program wins if it passes the access test; the fallback path is returned
  // untested.
  if (::access(beside.c_str(), beside_test) == 0) return beside;
  return here + "/" VELLOMAR_HELPER_DIR "/" + std::string(name);
}

// False can come after part of the bytes went out.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// End of file before `size` bytes is a failure too, with `into` partly filled.
bool read_exactly(int fd, void* into, std::size_t size) {
  auto* bytes = static_cast<char*>(into);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::read(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A read error ends the text as end of file does: what came before it is returned.
std::string read_all(int fd, std::size_t limit) {
  std::string bytes;
  char buffer[4096];
  while (bytes.size() < limit) {
    // With a limit of 5000, a full first read of 4096 leaves at most 904 to ask for.
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

std::string read_small_file(const std::string& path, std::size_t limit) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return {};
  return read_all(fd.get(), limit);
}

void sleep_ms(int milliseconds) {
  // 1500 becomes 1 s and 500000000 ns; an interrupted nanosleep puts the remaining time in `left`,
  // so the loop continues the wait instead of restarting it.
  timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void end_by_signal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  // Each of these fails only for a signal number that is wrong; the exit
  // below then still ends the process with the signal's status.
  (void)sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  (void)pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  (void)raise(signal);
  _exit(128 + signal);
}

int open_pipe(Pipe& pipe) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
  pipe.read.reset(ends[0]);
  pipe.write.reset(ends[1]);
  return 0;
}

int UniqueFd::reset(int fd) {
  int error = 0;
  // On Linux the descriptor is released even when close reports EINTR, so it is not closed again.
  if (fd_ >= 0 && ::close(fd_) != 0 && errno != EINTR) error = errno;
  fd_ = fd;
  return error;
}

}  // namespace base
