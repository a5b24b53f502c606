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

// For the fatal-signal handler: what restores the terminal, prepared in
// advance, because the handler may call nothing that allocates.
char g_reset_bytes[256];
volatile sig_atomic_t g_reset_length = 0;
termios g_saved_modes{};
volatile sig_atomic_t g_restore_modes = 0;
termios g_program_modes{};
volatile sig_atomic_t g_have_program_modes = 0;
char g_resume_bytes[256];
volatile sig_atomic_t g_resume_length = 0;
volatile sig_atomic_t g_continued = 0;
char g_note[512];
volatile sig_atomic_t g_note_length = 0;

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
  if (g_reset_length > 0) {
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, g_reset_bytes, static_cast<std::size_t>(g_reset_length));
  }
  if (g_restore_modes) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
  if (g_note_length > 0) {
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, g_note, static_cast<std::size_t>(g_note_length));
    write_signal_name(sig);
    n = ::write(STDERR_FILENO, ")\n", 2);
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

void write_bytes(const char* bytes, sig_atomic_t length) {
  std::size_t left = length > 0 ? static_cast<std::size_t>(length) : 0;
  while (left > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes, left);
    if (n <= 0 && errno != EINTR) return;
    if (n > 0) {
      bytes += n;
      left -= static_cast<std::size_t>(n);
    }
  }
}

// The terminal as the shell had it while we are stopped, and ours again
// when we go on. Async-signal-safe: write(2), tcsetattr(3), sigaction(2),
// pthread_sigmask(3), raise(3).
void on_stop(int) {
  const int saved_errno = errno;
  write_bytes(g_reset_bytes, g_reset_length);
  if (g_restore_modes) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_saved_modes);
  set_handler(SIGTSTP, SIG_DFL, 0);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  (void)std::raise(SIGTSTP);  // stopped here until SIGCONT
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  set_handler(SIGTSTP, on_stop, SA_RESTART);
  if (g_restore_modes && g_have_program_modes) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_program_modes);
  write_bytes(g_resume_bytes, g_resume_length);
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

void set_emergency_reset(std::string_view bytes) {
  g_reset_length = 0;
  const std::size_t length = std::min(bytes.size(), sizeof g_reset_bytes);
  std::memcpy(g_reset_bytes, bytes.data(), length);
  g_reset_length = static_cast<sig_atomic_t>(length);
}

void set_emergency_modes(const termios& modes) {
  g_restore_modes = 0;
  g_saved_modes = modes;
  g_restore_modes = 1;
}

void clear_emergency_modes() { g_restore_modes = 0; }

void set_resume_bytes(std::string_view bytes) {
  g_resume_length = 0;
  const std::size_t length = std::min(bytes.size(), sizeof g_resume_bytes);
  std::memcpy(g_resume_bytes, bytes.data(), length);
  g_resume_length = static_cast<sig_atomic_t>(length);
}

void set_program_modes(const termios& modes) {
  g_have_program_modes = 0;
  g_program_modes = modes;
  g_have_program_modes = 1;
}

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

void set_fatal_note(std::string_view text) {
  g_note_length = 0;
  const std::size_t length = std::min(text.size(), sizeof g_note);
  std::memcpy(g_note, text.data(), length);
  g_note_length = static_cast<sig_atomic_t>(length);
}

}  // namespace console::signals
