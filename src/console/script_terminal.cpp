// SPDX-License-Identifier: MIT
#include "console/script_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

#include "base/posix_io.hpp"
#include "base/text.hpp"

namespace console {

namespace {

volatile sig_atomic_t g_ending_signal = 0;
volatile sig_atomic_t g_break_asked = 0;

void record_ending(int sig) { g_ending_signal = sig; }
void record_break(int /*sig*/) { g_break_asked = 1; }

// The signals that end the program (SIGINT and SIGQUIT from kill too, for
// the terminal sends none while its echo is off): recorded, so that the
// modes go back before the program ends by them. They are blocked but
// inside the wait for a key (wait_mask()), so that one cannot come between
// the look at what came and the wait, which then needs no time limit.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    g_ending_signal = 0;
    struct sigaction record {};
    record.sa_handler = record_ending;
    sigemptyset(&record.sa_mask);
    sigset_t held;
    sigemptyset(&held);
    for (std::size_t i = 0; i < kHeld.size(); ++i) {
      sigaction(kHeld[i], &record, &old_[i]);
      sigaddset(&held, kHeld[i]);
    }
    pthread_sigmask(SIG_BLOCK, &held, &old_mask_);
    wait_mask_ = old_mask_;
    for (const int sig : kHeld) sigdelset(&wait_mask_, sig);
  }
  ~EndingSignalsHeld() {
    for (std::size_t i = 0; i < kHeld.size(); ++i) sigaction(kHeld[i], &old_[i], nullptr);
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
    // The held signal, now to the handlers it had: it cannot fail, for the
    // number is one of those above.
    if (g_ending_signal != 0) (void)raise(g_ending_signal);
  }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

  // The signal mask while a key is waited for: the held signals let through.
  const sigset_t* wait_mask() const { return &wait_mask_; }

 private:
  static constexpr std::array<int, 4> kHeld = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
  std::array<struct sigaction, kHeld.size()> old_{};
  sigset_t old_mask_{};
  sigset_t wait_mask_{};
};

enum class Reading { Going, Ended, GaveUp };

// A byte past the longest password is dropped, as libcups's own prompt
// drops it.
Reading take_byte(const termios& modes, char byte, base::SecretBuffer& line) {
  const auto c = static_cast<unsigned char>(byte);
  if (c == '\n' || c == '\r') return Reading::Ended;
  if (c == modes.c_cc[VINTR] || c == modes.c_cc[VQUIT]) return Reading::GaveUp;
  if (c == modes.c_cc[VEOF]) return line.empty() ? Reading::GaveUp : Reading::Ended;
  if (c == modes.c_cc[VERASE] || c == 0x08 || c == 0x7F) {
    line.erase_last_character();
  } else if (c == modes.c_cc[VKILL]) {
    line.clear();
  } else {
    line.append({&byte, 1});
  }
  return Reading::Going;
}

// Reads the answer byte by byte, looking between the bytes whether the
// program is asked to end: a held signal ends the wait for a key at once.
Reading read_hidden_line(int tty, const termios& modes, base::SecretBuffer& line, const EndingSignalsHeld& held) {
  for (;;) {
    if (g_ending_signal != 0) return Reading::GaveUp;
    pollfd in{tty, POLLIN, 0};
    const int ready = ::ppoll(&in, 1, nullptr, held.wait_mask());
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return Reading::GaveUp;
    char byte = 0;
    const ssize_t n = ::read(tty, &byte, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return line.empty() ? Reading::GaveUp : Reading::Ended;
    const Reading reading = take_byte(modes, byte, line);
    byte = 0;
    if (reading != Reading::Going) return reading;
  }
}

}  // namespace

bool read_password_on_terminal(const std::string& prompt, base::SecretBuffer& into) {
  into.clear();
  base::UniqueFd tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!tty.valid()) return false;
  termios saved{};
  if (tcgetattr(tty.get(), &saved) != 0) return false;
  const EndingSignalsHeld held;
  termios hidden = saved;
  hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG);
  hidden.c_cc[VMIN] = 1;
  hidden.c_cc[VTIME] = 0;
  if (tcsetattr(tty.get(), TCSAFLUSH, &hidden) != 0) return false;
  base::write_all(tty.get(), prompt);
  const Reading reading = read_hidden_line(tty.get(), saved, into, held);
  tcsetattr(tty.get(), TCSAFLUSH, &saved);
  base::write_all(tty.get(), "\n");
  // Wiped before a signal held meanwhile ends the program.
  if (reading == Reading::GaveUp) into.clear();
  return reading != Reading::GaveUp;
}

BreakRequest::BreakRequest() {
  g_break_asked = 0;
  struct sigaction record {};
  record.sa_handler = record_break;
  sigemptyset(&record.sa_mask);
  sigaction(SIGINT, &record, &previous_);
}

BreakRequest::~BreakRequest() { sigaction(SIGINT, &previous_, nullptr); }

bool BreakRequest::asked() const { return g_break_asked != 0; }

}  // namespace console
