#include "console/posix_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/posix_io.hpp"
#include "curses_view.hpp"

namespace console {

namespace {

// A lone ESC is the Esc key when nothing follows it within this time.
constexpr int kEscapeTimeoutMs = 50;
// Keys held while the window is too small; beyond them the input waits in
// the terminal.
constexpr std::size_t kHeldKeys = 4096;

// Signal handlers only record what happened and wake the loop through the
// pipe; the loop acts on it.
std::atomic<int> g_breaks{0};
volatile sig_atomic_t g_terminate_signal = 0;
volatile sig_atomic_t g_resized = 0;
int g_wake_pipe[2] = {-1, -1};

// For the crash handler: what restores the terminal, prepared in advance.
char g_reset_bytes[256];
std::size_t g_reset_length = 0;
termios g_crash_modes{};
volatile sig_atomic_t g_crash_restore_modes = 0;

void wake_loop() {
  if (g_wake_pipe[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] ssize_t n = ::write(g_wake_pipe[1], &byte, 1);
  }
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

// Async-signal-safe: write(2), tcsetattr(3), signal(2) and raise(3) only.
void on_crash(int sig) {
  if (g_reset_length > 0) {
    [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, g_reset_bytes, g_reset_length);
  }
  if (g_crash_restore_modes) tcsetattr(STDIN_FILENO, TCSANOW, &g_crash_modes);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

void install_signal_handlers(bool on_a_terminal) {
  if (g_wake_pipe[0] < 0 && pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_wake_pipe[0] = g_wake_pipe[1] = -1;
  }
  install(SIGINT, on_interrupt, SA_RESTART);
  install(SIGTERM, on_terminate, SA_RESTART);
  install(SIGHUP, on_terminate, SA_RESTART);
  install(SIGWINCH, on_resize, SA_RESTART);
  // A reader of our output that goes away is no reason to die mid-job, and
  // a file that outgrows its size limit is a full disk (error 61), not our end.
  install(SIGPIPE, SIG_IGN, 0);
  install(SIGXFSZ, SIG_IGN, 0);
  // Every other signal whose default action ends the process gives the
  // terminal back first, then ends it as it would have; with no terminal to
  // give back, it just ends it.
  if (!on_a_terminal) return;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
                  SIGVTALRM, SIGPROF, SIGSYS, SIGSTKFLT, SIGIO, SIGPWR})
    install(sig, on_crash, SA_RESETHAND);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install(sig, on_crash, SA_RESETHAND);
}

// A TERM value as the notice shows it: control characters made visible, so
// that a value holding an escape sequence cannot act on the terminal.
std::string visible(const char* text) {
  std::string out;
  for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F) {
      out += '^';
      out += static_cast<char>(c ^ 0x40);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void drain_wake_pipe() {
  char sink[64];
  while (g_wake_pipe[0] >= 0 && ::read(g_wake_pipe[0], sink, sizeof sink) > 0) {
  }
}

}  // namespace

PosixTerminal::PosixTerminal() {
  input_is_tty_ = isatty(STDIN_FILENO) == 1;
  output_is_tty_ = isatty(STDOUT_FILENO) == 1;
  // The shell's modes, before ncurses or we change anything.
  have_saved_modes_ = input_is_tty_ && tcgetattr(STDIN_FILENO, &saved_modes_) == 0;
  // Before ncurses starts, so that it leaves these signals to us, and so
  // that a crash inside its set-up (a damaged terminfo entry) still gives
  // the terminal its modes back.
  if (have_saved_modes_) {
    g_crash_modes = saved_modes_;
    g_crash_restore_modes = 1;
  }
  install_signal_handlers(input_is_tty_ || output_is_tty_);
  if (output_is_tty_) {
    view_ = CursesView::open();
    if (!view_) {
      const std::string notice = "vellomar: cannot drive terminal type \"" + visible(std::getenv("TERM")) +
                                 "\"; writing plain lines instead\n";
      write_all(STDERR_FILENO, notice);
    }
  }
  if (!view_) transcript_.emplace(STDOUT_FILENO);
  if (view_) {
    const std::string& reset = view_->emergency_reset();
    g_reset_length = std::min(reset.size(), sizeof g_reset_bytes);
    std::memcpy(g_reset_bytes, reset.data(), g_reset_length);
  }
  if (have_saved_modes_) {
    termios current = saved_modes_;
    tcgetattr(STDIN_FILENO, &current);
    termios raw = current;
    cfmakeraw(&raw);
    raw.c_oflag = current.c_oflag;  // output processing stays as ncurses set it
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
}

PosixTerminal::~PosixTerminal() {
  if (!finished_) {
    if (transcript_) transcript_->flush();
    if (view_) view_->close(Screen{});
    restore_input_modes();
  }
}

void PosixTerminal::restore_input_modes() {
  if (have_saved_modes_) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes_);
    have_saved_modes_ = false;
    g_crash_restore_modes = 0;
  }
}

void PosixTerminal::take_bytes(std::string_view bytes) {
  if (input_is_tty_) {
    std::vector<KeyEvent> keys;
    decoder_.feed(bytes, keys);
    keys_.insert(keys_.end(), keys.begin(), keys.end());
    return;
  }
  // Redirected input: every byte is a key as typed; LF and CR LF are Enter.
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    const bool lf_after_cr = byte == '\n' && last_was_cr_;
    last_was_cr_ = byte == '\r';
    if (lf_after_cr) continue;
    if (byte == '\n' || byte == '\r') {
      keys_.push_back(KeyEvent::character(13));
    } else if (byte == 0) {
      keys_.push_back(KeyEvent::extended(scan::kCtrl2));
    } else {
      keys_.push_back(KeyEvent::character(byte));
    }
  }
}

void PosixTerminal::read_available(int timeout_ms) {
  if (input_ended_) return;
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
  const int ready = ::poll(fds, g_wake_pipe[0] >= 0 ? 2 : 1, timeout_ms);
  if (ready < 0) return;  // a signal: the caller looks at the flags
  if (fds[1].revents != 0) drain_wake_pipe();
  if (ready == 0 && decoder_.pending()) {
    std::vector<KeyEvent> keys;
    decoder_.flush(keys);
    keys_.insert(keys_.end(), keys.begin(), keys.end());
    return;
  }
  if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
  char buffer[4096];
  const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (n > 0) {
    take_bytes({buffer, static_cast<std::size_t>(n)});
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    // End of the redirected input, or the terminal hung up.
    input_ended_ = true;
    std::vector<KeyEvent> keys;
    decoder_.flush(keys);
    keys_.insert(keys_.end(), keys.begin(), keys.end());
  }
}

void PosixTerminal::handle_signals() {
  while (g_breaks > 0) {
    --g_breaks;
    keys_.push_back(KeyEvent::brk());
  }
  if (g_resized) {
    g_resized = 0;
    if (view_) view_->resize();
  }
}

// A window too small to show the text area shows a notice, and keys typed
// meanwhile wait: none acts on a screen the user cannot see.
// Once it is large enough again, the screen is shown before a held key acts.
bool PosixTerminal::keys_wait() {
  if (view_ && !view_->can_show()) shown_since_notice_ = false;
  return !shown_since_notice_;
}

std::optional<KeyEvent> PosixTerminal::take_key() {
  handle_signals();
  if (keys_wait()) return std::nullopt;
  if (keys_.empty()) {
    read_available(0);
    handle_signals();
  }
  if (keys_.empty()) return std::nullopt;
  const KeyEvent key = keys_.front();
  keys_.pop_front();
  return key;
}

Platform::Wake PosixTerminal::wait_for_input(const Screen& screen) {
  for (;;) {
    handle_signals();
    if (g_terminate_signal != 0) return Wake::Terminate;
    const bool waiting = keys_wait();
    if (!keys_.empty() && !waiting) return Wake::Input;
    if (input_ended_ && !waiting) return Wake::EndOfInput;
    show(screen);
    if (waiting && (input_ended_ || keys_.size() > kHeldKeys)) {
      wait_for_signal();  // for the window to grow, or a request to end
    } else {
      read_available(decoder_.pending() ? kEscapeTimeoutMs : -1);
    }
  }
}

void PosixTerminal::wait_for_signal() {
  pollfd wake{g_wake_pipe[0], POLLIN, 0};
  if (g_wake_pipe[0] < 0 || ::poll(&wake, 1, -1) > 0) drain_wake_pipe();
}

void PosixTerminal::discard_typeahead() {
  handle_signals();
  if (input_is_tty_) tcflush(STDIN_FILENO, TCIFLUSH);
  read_available(0);
  std::vector<KeyEvent> dropped;
  decoder_.flush(dropped);
  keys_.clear();
}

void PosixTerminal::pause(const Screen& screen, int milliseconds) {
  show(screen);
  sleep_ms(milliseconds);
}

void PosixTerminal::beep() {
  if (view_) view_->beep();
}

int PosixTerminal::termination_signal() const { return g_terminate_signal; }

void PosixTerminal::show(const Screen& screen) {
  if (view_) view_->render(screen);
  shown_since_notice_ = !view_ || view_->can_show();
  if (transcript_ && output_is_tty_) {
    transcript_->echo(screen);  // plain lines on a terminal: what is typed is seen
  } else if (transcript_) {
    transcript_->flush();
  }
}

void PosixTerminal::finish(const Screen& screen) {
  if (finished_) return;
  finished_ = true;
  if (view_) view_->close(screen);
  if (transcript_) transcript_->finish(screen);
  restore_input_modes();
}

void PosixTerminal::end_process(int status, int signal) {
  std::fflush(nullptr);
  if (signal != 0) {
    // Die of it, as the sender expects.
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signal);
    status = 128 + signal;
  }
  // No unwinding on the way out: everything that matters is closed already.
  std::_Exit(status);
}

}  // namespace console
