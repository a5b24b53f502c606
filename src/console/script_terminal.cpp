// SPDX-License-Identifier: MIT
#include "console/script_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "base/posix_io.hpp"
#include "base/text.hpp"

namespace console {

namespace {

constexpr std::size_t kLongestPassword = 1023;
constexpr int kSignalCheckMs = 100;

volatile sig_atomic_t g_ending_signal = 0;
volatile sig_atomic_t g_break_asked = 0;

void record_ending(int sig) { g_ending_signal = sig; }
void record_break(int /*sig*/) { g_break_asked = 1; }

// SIGTERM and SIGHUP while the terminal's echo is off: recorded, so that
// the modes go back before the program ends by them.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    g_ending_signal = 0;
    struct sigaction record {};
    record.sa_handler = record_ending;
    sigemptyset(&record.sa_mask);
    sigaction(SIGTERM, &record, &old_term_);
    sigaction(SIGHUP, &record, &old_hup_);
  }
  ~EndingSignalsHeld() {
    sigaction(SIGTERM, &old_term_, nullptr);
    sigaction(SIGHUP, &old_hup_, nullptr);
    // The held signal, now to the handlers it had: it cannot fail, for the
    // number is one of the two above.
    if (g_ending_signal != 0) (void)raise(g_ending_signal);
  }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  struct sigaction old_term_ {};
  struct sigaction old_hup_ {};
};

// Removes the last character (not just its last byte) of UTF-8 text.
void erase_last_character(std::string& text) {
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((byte & 0xC0) != 0x80) return;
  }
}

enum class Reading { Going, Ended, GaveUp };

Reading take_byte(const termios& modes, char byte, std::string& line) {
  const auto c = static_cast<unsigned char>(byte);
  if (c == '\n' || c == '\r') return Reading::Ended;
  if (c == modes.c_cc[VINTR] || c == modes.c_cc[VQUIT]) return Reading::GaveUp;
  if (c == modes.c_cc[VEOF]) return line.empty() ? Reading::GaveUp : Reading::Ended;
  if (c == modes.c_cc[VERASE] || c == 0x08 || c == 0x7F) {
    erase_last_character(line);
  } else if (c == modes.c_cc[VKILL]) {
    base::wipe(line);
  } else if (line.size() < kLongestPassword) {
    line += byte;
  }
  return Reading::Going;
}

// Reads the answer byte by byte, looking between the bytes whether the
// program is asked to end.
Reading read_hidden_line(int tty, const termios& modes, std::string& line) {
  for (;;) {
    if (g_ending_signal != 0) return Reading::GaveUp;
    pollfd in{tty, POLLIN, 0};
    const int ready = ::poll(&in, 1, kSignalCheckMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Reading::GaveUp;
    if (ready == 0) continue;
    char byte = 0;
    const ssize_t n = ::read(tty, &byte, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return line.empty() ? Reading::GaveUp : Reading::Ended;
    if (const Reading reading = take_byte(modes, byte, line); reading != Reading::Going) return reading;
  }
}

}  // namespace

std::optional<std::string> read_password_on_terminal(const std::string& prompt) {
  base::UniqueFd tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!tty.valid()) return std::nullopt;
  termios saved{};
  if (tcgetattr(tty.get(), &saved) != 0) return std::nullopt;
  const EndingSignalsHeld held;
  termios hidden = saved;
  hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG);
  hidden.c_cc[VMIN] = 1;
  hidden.c_cc[VTIME] = 0;
  if (tcsetattr(tty.get(), TCSAFLUSH, &hidden) != 0) return std::nullopt;
  base::write_all(tty.get(), prompt);
  std::string line;
  const Reading reading = read_hidden_line(tty.get(), saved, line);
  tcsetattr(tty.get(), TCSAFLUSH, &saved);
  base::write_all(tty.get(), "\n");
  if (reading == Reading::GaveUp) {
    base::wipe(line);
    return std::nullopt;
  }
  return line;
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
