// SPDX-License-Identifier: MIT
#include "console/posix_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/posix_io.hpp"
#include "base/text.hpp"
#include "console/terminal_features.hpp"
#include "console/terminfo_check.hpp"
#include "signals.hpp"
#include "terminal_view.hpp"

namespace console {

namespace {

// How long a terminal is given for its answers to the program's queries:
// nothing waits for them, but an answer after this is dropped unread. The
// end of the program waits for them at most this long after they were
// asked, so that none reaches the shell as typed text; so does
// discard_typeahead() before it flushes the input, so that no answer is
// flushed with the keys.
constexpr std::chrono::milliseconds kAnswerWait{500};
// Keys held while the window is too small; beyond them the input waits in
// the terminal.
constexpr std::size_t kHeldKeys = 4096;

}  // namespace

PosixTerminal::PosixTerminal() {
  decoder_.set_characters(&characters_);
  input_is_tty_ = isatty(STDIN_FILENO) == 1;
  output_is_tty_ = isatty(STDOUT_FILENO) == 1;
  // The shell's modes, before ncurses or we change anything.
  have_saved_modes_ = input_is_tty_ && tcgetattr(STDIN_FILENO, &saved_modes_) == 0;
  // Before ncurses starts, so that it leaves these signals to us, and so
  // that a crash inside its set-up (a damaged terminfo entry) still gives
  // the terminal its modes back.
  if (have_saved_modes_) signals::set_emergency_modes(saved_modes_);
  signals::install(input_is_tty_ || output_is_tty_);
  if (output_is_tty_) {
    // The view asks the terminal about its cursor as it opens, and the
    // answers come at once: with the shell's echo still on they would be
    // written onto the user's screen, where they stay after the end.
    if (have_saved_modes_) hold_echo();
    open_view();
  }
  // Pasted text comes bracketed only where the terminal was told so.
  if (view_ && view_->brackets_paste()) decoder_.set_paste_marks(KeyDecoder::PasteMarks::On);
  if (!view_) transcript_.emplace(STDOUT_FILENO, output_is_tty_, output_is_tty_ ? &characters_ : nullptr);
  if (view_) signals::set_resume_bytes(view_->take_again_bytes());
  if (view_ && view_->asks_terminal()) expect_answers();
  if (have_saved_modes_) {
    termios current = saved_modes_;
    tcgetattr(STDIN_FILENO, &current);
    termios raw = current;
    cfmakeraw(&raw);
    raw.c_oflag = current.c_oflag;  // output processing stays as ncurses set it
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    signals::set_program_modes(raw);
  }
}

// The shell's modes but for the echo, until the program's own are set.
void PosixTerminal::hold_echo() {
  termios quiet = saved_modes_;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
}

// A screen through the terminal library, or plain lines where the terminal
// type cannot be driven or its description is damaged.
void PosixTerminal::open_view() {
  const char* term = std::getenv("TERM");
  const std::string type = base::visible_text(term != nullptr ? term : "");
  const std::string entry_file = terminfo_file(term != nullptr ? term : "");
  if (!entry_file.empty() && !terminfo_entry_is_sound(base::read_small_file(entry_file))) {
    base::write_all(STDERR_FILENO, "vellomar: the terminal description for \"" + type +
                                       "\" is damaged; writing plain lines instead\n");
    return;
  }
  // What the check cannot see ends the program in the terminal library;
  // the user is told why, once the terminal is back.
  signals::set_fatal_note("vellomar: the terminal description for \"" + type + "\" could not be read (");
  ViewServices services;
  services.set_emergency_reset = &signals::set_emergency_reset;
  std::string load_failure;
  view_ = open_terminal_view(services, load_failure);
  signals::set_fatal_note("");
  if (!load_failure.empty()) {
    base::write_all(STDERR_FILENO, "vellomar: cannot load the terminal library (" + base::visible_text(load_failure) +
                                       "); writing plain lines instead\n");
  } else if (!view_) {
    base::write_all(STDERR_FILENO,
                    "vellomar: cannot drive terminal type \"" + type + "\"; writing plain lines instead\n");
  }
}

// The answers are taken while they may come: until that of the device
// attributes, which comes last, or for kAnswerWait at most. Only a terminal
// that is also the input can answer.
void PosixTerminal::expect_answers() {
  if (!input_is_tty_) return;
  answers_until_ = std::chrono::steady_clock::now() + kAnswerWait;
}

bool PosixTerminal::answers_expected() const {
  return answers_until_ && std::chrono::steady_clock::now() < *answers_until_;
}

void PosixTerminal::take_answers() {
  // The handler of a continue asked the terminal anew; its answers may be
  // read before the loop saw the continue, and are the ones to take.
  take_continue();
  for (const TerminalAnswer& answer : decoder_.take_answers()) {
    if (!answers_expected()) continue;  // late: dropped, as it was from the keys
    if (answer.kind == TerminalAnswer::Kind::DeviceAttributes) {
      answers_until_.reset();
    } else if (view_) {
      const signals::StopHeld held;
      view_->take_answer(answer);
    }
  }
}

// Before the terminal is given back, or its input thrown away: answers on
// their way are read, so that none reaches the shell, or is cut in two.
void PosixTerminal::settle_answers() {
  while (!input_ended_ && answers_expected()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*answers_until_ - std::chrono::steady_clock::now());
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 1))) <= 0) continue;
    read_available(0);
  }
}

PosixTerminal::~PosixTerminal() {
  if (!finished_) {
    const signals::StopHeld held;
    if (transcript_) transcript_->flush();
    if (view_) view_->close(Screen{});
    restore_input_modes();
  }
}

void PosixTerminal::restore_input_modes() {
  if (have_saved_modes_) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes_);
    have_saved_modes_ = false;
    signals::clear_emergency_modes();
  }
}

void PosixTerminal::take_bytes(std::string_view bytes) {
  if (input_is_tty_) {
    std::vector<KeyEvent> keys;
    decoder_.feed(bytes, keys, std::chrono::steady_clock::now());
    keys_.insert(keys_.end(), keys.begin(), keys.end());
    take_answers();
    return;
  }
  // Redirected input: its text is keys as typed, each character decoded as
  // the user's locale says; LF and CR LF are Enter.
  std::vector<KeyEvent> keys;
  text_decoder_.feed(bytes, keys);
  take_redirected_keys(keys);
}

void PosixTerminal::take_redirected_keys(const std::vector<KeyEvent>& keys) {
  for (const KeyEvent& key : keys) {
    const bool plain_byte = key.kind == KeyEvent::Kind::Char && !key.literal;
    const bool lf_after_cr = plain_byte && key.code == '\n' && last_was_cr_;
    last_was_cr_ = plain_byte && key.code == '\r';
    if (lf_after_cr) continue;
    if (plain_byte && (key.code == '\n' || key.code == '\r')) {
      keys_.push_back(KeyEvent::character(code::kEnter));
    } else if (plain_byte && key.code == 0) {
      keys_.push_back(KeyEvent::extended(scan::kCtrl2));
    } else {
      keys_.push_back(key);
    }
  }
}

// Reads what the input has, waiting up to `timeout_ms` for it (-1: as long
// as it takes). With no byte, what the key decoder holds past its time (a
// lone ESC, a paste whose end mark never came) is taken: by the clock,
// never because one read found nothing.
void PosixTerminal::read_available(int timeout_ms) {
  if (input_ended_) return;
  const int wake = signals::wake_descriptor();
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake, POLLIN, 0}};
  const int ready = ::poll(fds, wake >= 0 ? 2 : 1, timeout_ms);
  if (ready < 0) return;  // a signal: the caller looks at the flags
  if (fds[1].revents != 0) signals::drain_wake();
  if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
    std::vector<KeyEvent> keys;
    decoder_.silence(std::chrono::steady_clock::now(), keys);
    keys_.insert(keys_.end(), keys.begin(), keys.end());
    return;
  }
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
    keys.clear();
    text_decoder_.flush(keys);
    take_redirected_keys(keys);
  }
}

// How long a wait for input may sleep: until the key decoder's deadline,
// or as long as it takes.
int PosixTerminal::wait_limit_ms() const {
  const auto deadline = decoder_.deadline();
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
}

void PosixTerminal::handle_signals() {
  for (int breaks = signals::take_breaks(); breaks > 0; --breaks) keys_.push_back(KeyEvent::brk());
  if (signals::take_resize() && view_) view_->resize();
  take_continue();
}

void PosixTerminal::take_continue() {
  if (signals::take_continued() && view_) {
    // Ours again after a stop: the window may have changed meanwhile, and
    // the terminal was asked again what its cursor is.
    const signals::StopHeld held;
    view_->resize();
    view_->taken_again();
    if (view_->asks_terminal()) expect_answers();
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

// Keys to act on, or the end of the input, unless keys wait.
std::optional<Platform::Wake> PosixTerminal::keys_or_end(bool keys_wait) const {
  if (keys_wait) return std::nullopt;
  if (!keys_.empty()) return Wake::Input;
  if (input_ended_) return Wake::EndOfInput;
  return std::nullopt;
}

Platform::Wake PosixTerminal::wait_for_input(const Screen& screen) {
  for (;;) {
    handle_signals();
    if (signals::termination_signal() != 0) return Wake::Terminate;
    bool waiting = keys_wait();
    if (const auto wake = keys_or_end(waiting)) return *wake;
    // Ctrl-C, alone of the keys, acts while the window is too small: the
    // notice says so, and it is the way out.
    if (waiting && std::any_of(keys_.begin(), keys_.end(), [](const KeyEvent& key) { return key.is_break(); }))
      return Wake::Break;
    show(screen);
    // Keys held while the window was too small act as soon as the screen
    // they act on is shown.
    waiting = keys_wait();
    if (const auto wake = keys_or_end(waiting)) return *wake;
    if (waiting && (input_ended_ || keys_.size() > kHeldKeys)) {
      signals::wait_for_any();  // for the window to grow, or a request to end
    } else {
      read_available(wait_limit_ms());
    }
  }
}

void PosixTerminal::discard_typeahead() {
  handle_signals();
  settle_answers();
  if (input_is_tty_) tcflush(STDIN_FILENO, TCIFLUSH);
  read_available(0);
  decoder_.reset();
  keys_.clear();
}

bool PosixTerminal::take_break() {
  // On a terminal the input is read however much was typed ahead, so that
  // a Ctrl-C behind a large paste is found: beyond the keys held for a
  // window too small, the newest are dropped. Redirected input is a
  // script, each of whose keys counts: it is read as far as those keys,
  // and the rest waits in the input.
  if (input_is_tty_ || keys_.size() < kHeldKeys) read_available(0);
  handle_signals();
  if (input_is_tty_) console::hold_at_most(keys_, kHeldKeys);
  // On a terminal, Ctrl-C also drops the keys typed before it, as the
  // terminal's own interrupt and a break in an entry do: they were typed
  // for no question, and the first would answer the report that follows.
  return console::take_break(keys_, input_is_tty_);
}

void PosixTerminal::pause(const Screen& screen, int milliseconds) {
  show(screen);
  base::sleep_ms(milliseconds);
}

void PosixTerminal::beep() {
  const signals::StopHeld held;
  if (view_) view_->beep();
}

int PosixTerminal::termination_signal() const { return signals::termination_signal(); }

void PosixTerminal::show(const Screen& screen) {
  const signals::StopHeld held;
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
  settle_answers();
  const signals::StopHeld held;
  if (view_) view_->close(screen);
  if (transcript_) transcript_->finish(screen);
  restore_input_modes();
}

void PosixTerminal::end_process(int status, int signal) {
  // What stdio still holds goes out; the status is decided already, and
  // the program writes everything that matters itself.
  (void)std::fflush(nullptr);
  // Die of it, as the sender expects.
  if (signal != 0) base::end_by_signal(signal);
  // No unwinding on the way out: everything that matters is closed already.
  std::_Exit(status);
}

}  // namespace console
