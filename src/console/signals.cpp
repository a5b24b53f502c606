// SPDX-License-Identifier: MIT
#include "signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "base/posix_io.hpp"

namespace console::signals {

namespace {

std::atomic<int> g_breaks{0};
volatile sig_atomic_t g_terminate_signal = 0;
volatile sig_atomic_t g_resized = 0;
int g_wake_pipe[2] = {-1, -1};

// Bytes a handler writes, prepared in advance, because a handler may call
// nothing that allocates. While they change, a handler finds none.
template <std::size_t N>
class HandlerBytes {
 public:
  void set(std::string_view text) {
    length_ = 0;
    const std::size_t length = std::min(text.size(), N);
    if (length != 0) std::memcpy(bytes_, text.data(), length);  // an empty view may have no data
    length_ = static_cast<sig_atomic_t>(length);
  }
  std::string_view get() const { return {bytes_, static_cast<std::size_t>(length_)}; }

 private:
  char bytes_[N]{};
  volatile sig_atomic_t length_ = 0;
};

// Terminal modes a handler sets, the same way; none until they are given.
class HandlerModes {
 public:
  void set(const termios& modes) {
    given_ = 0;
    modes_ = modes;
    given_ = 1;
  }
  void clear() { given_ = 0; }
  const termios* get() const { return given_ != 0 ? &modes_ : nullptr; }

 private:
  termios modes_{};
  volatile sig_atomic_t given_ = 0;
};

// What gives the terminal back (for a crash, and for a stop), and what
// takes it again after a stop.
HandlerBytes<256> g_reset;
HandlerModes g_saved_modes;
HandlerModes g_program_modes;
HandlerBytes<256> g_resume;
volatile sig_atomic_t g_continued = 0;
HandlerBytes<512> g_note;

// The signal's name, or its number, for the note.
void write_signal_name(int sig) {
  const char* name = nullptr;
  switch (sig) {
    case SIGSEGV: name = "SIGSEGV"; break;
    case SIGBUS: name = "SIGBUS"; break;
    case SIGFPE: name = "SIGFPE"; break;
    case SIGILL: name = "SIGILL"; break;
    case SIGABRT: name = "SIGABRT"; break;
    default: break;
  }
  char number[16] = "signal ";
  if (name == nullptr) {
    std::size_t at = 7;
    char digits[8];
    std::size_t n = 0;
    for (int v = sig; v > 0 && n < sizeof digits; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
    while (n > 0 && at < sizeof number - 1) number[at++] = digits[--n];
    number[at] = '\0';
    name = number;
  }
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, name, std::strlen(name));
}

// Every handler that returns wakes the loop through here, and leaves
// errno as it found it: the code it interrupted may be about to read it.
void wake_loop() {
  const int saved_errno = errno;
  if (g_wake_pipe[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(g_wake_pipe[1], &byte, 1);
  }
  errno = saved_errno;
}

void on_interrupt(int) {
  ++g_breaks;
  wake_loop();
}

void on_terminate(int sig) {
  g_terminate_signal = sig;
  wake_loop();
}

void on_resize(int) {
  g_resized = 1;
  wake_loop();
}

// Every signal whose default action would end us with the terminal still
// raw. Async-signal-safe: write(2), tcsetattr(3), end_by_signal.
void on_fatal_signal(int sig) {
  (void)base::write_all(STDOUT_FILENO, g_reset.get());
  if (const termios* modes = g_saved_modes.get()) tcsetattr(STDIN_FILENO, TCSANOW, modes);
  if (const std::string_view note = g_note.get(); !note.empty()) {
    (void)base::write_all(STDERR_FILENO, note);
    write_signal_name(sig);
    (void)base::write_all(STDERR_FILENO, ")\n");
  }
  base::end_by_signal(sig);
}

void set_handler(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

// The terminal as the shell had it while we are stopped, and ours again
// when we go on. Async-signal-safe: write_all, tcsetattr(3), sigaction(2),
// pthread_sigmask(3), raise(3).
void on_stop(int) {
  const int saved_errno = errno;
  (void)base::write_all(STDOUT_FILENO, g_reset.get());
  const termios* saved = g_saved_modes.get();
  if (saved != nullptr) tcsetattr(STDIN_FILENO, TCSADRAIN, saved);
  set_handler(SIGTSTP, SIG_DFL, 0);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  (void)std::raise(SIGTSTP);  // stopped here until SIGCONT
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  set_handler(SIGTSTP, on_stop, SA_RESTART);
  const termios* ours = g_program_modes.get();
  if (saved != nullptr && ours != nullptr) tcsetattr(STDIN_FILENO, TCSADRAIN, ours);
  (void)base::write_all(STDOUT_FILENO, g_resume.get());
  g_continued = 1;
  wake_loop();
  errno = saved_errno;
}

}  // namespace

void install(bool terminal_to_give_back) {
  if (g_wake_pipe[0] < 0 && pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_wake_pipe[0] = g_wake_pipe[1] = -1;
  set_handler(SIGINT, on_interrupt, SA_RESTART);
  set_handler(SIGTERM, on_terminate, SA_RESTART);
  set_handler(SIGHUP, on_terminate, SA_RESTART);
  set_handler(SIGWINCH, on_resize, SA_RESTART);
  set_handler(SIGPIPE, SIG_IGN, 0);
  set_handler(SIGXFSZ, SIG_IGN, 0);
  // With no terminal to give back, these keep their default action.
  if (!terminal_to_give_back) return;
  set_handler(SIGTSTP, on_stop, SA_RESTART);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
                  SIGVTALRM, SIGPROF, SIGSYS, SIGSTKFLT, SIGIO, SIGPWR})
    set_handler(sig, on_fatal_signal, SA_RESETHAND);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) set_handler(sig, on_fatal_signal, SA_RESETHAND);
}

int take_breaks() { return g_breaks.exchange(0); }

bool take_resize() {
  if (g_resized == 0) return false;
  g_resized = 0;
  return true;
}

int termination_signal() { return g_terminate_signal; }

int wake_descriptor() { return g_wake_pipe[0]; }

void drain_wake() {
  char sink[64];
  while (g_wake_pipe[0] >= 0 && ::read(g_wake_pipe[0], sink, sizeof sink) > 0) {
  }
}

void wait_for_any() {
  pollfd wake{g_wake_pipe[0], POLLIN, 0};
  if (g_wake_pipe[0] < 0 || ::poll(&wake, 1, -1) > 0) drain_wake();
}

void set_emergency_reset(std::string_view bytes) { g_reset.set(bytes); }

void set_emergency_modes(const termios& modes) { g_saved_modes.set(modes); }

void clear_emergency_modes() { g_saved_modes.clear(); }

void set_resume_bytes(std::string_view bytes) { g_resume.set(bytes); }

void set_program_modes(const termios& modes) { g_program_modes.set(modes); }

bool take_continued() {
  if (g_continued == 0) return false;
  g_continued = 0;
  return true;
}

StopHeld::StopHeld() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  pthread_sigmask(SIG_BLOCK, &stop, &previous_);
}

StopHeld::~StopHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void set_fatal_note(std::string_view text) { g_note.set(text); }

}  // namespace console::signals
