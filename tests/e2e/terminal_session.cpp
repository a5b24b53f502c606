// SPDX-License-Identifier: MIT
#include "e2e/terminal_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base/cp437.hpp"
#include "support/pseudo_terminal.hpp"

namespace e2e {

namespace {

// libvterm hands back the pointer given to vterm_screen_set_callbacks, which is the session
// itself. The 1 tells it that the event was handled.
int screen_bell(void* user) {
  static_cast<TerminalSession*>(user)->on_bell();
  return 1;
}

// VTermValue is a union, so the member read must fit the property: boolean for visibility, number
// for shape. Other properties are accepted and dropped.
int screen_settermprop(VTermProp prop, VTermValue* value, void* user) {
  auto* session = static_cast<TerminalSession*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) session->on_property(prop, value->boolean);
  if (prop == VTERM_PROP_CURSORSHAPE) session->on_property(prop, value->number);
  return 1;
}

// One table serves all sessions. Each constructor stores the same two functions in it, and what
// differs between sessions travels in the user pointer.
VTermScreenCallbacks g_callbacks = {};

// libvterm's own answers to queries: the session answers as the family
// it plays does instead.
void drop_answer(const char*, size_t, void*) {}

}  // namespace

namespace family {
TerminalAnswers xterm() {
  TerminalAnswers a;
  a.style = 2;
  a.tells_style = true;
  a.told_for_0 = 1;
  a.colour = "rgb:ffff/0000/0000";
  a.attributes = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
  return a;
}
TerminalAnswers vte() {
  TerminalAnswers a;
  a.style = 0;
  a.tells_style = true;
  a.colour = "rgb:ffff/ffff/ffff";
  a.attributes = "\x1b[?65;1;9c";
  return a;
}
// The two told_for values swap 0 and 1 in reports: a cursor set to 1 is told back as 0, and one
// set to 0 as 1. With style_per_screen the alternate screen has a style of its own, so leaving it
// brings the main screen's style back.
TerminalAnswers kitty() {
  TerminalAnswers a;
  a.style = 0;
  a.tells_style = true;
  a.told_for_0 = 1;
  a.told_for_1 = 0;
  a.style_per_screen = true;
  a.colour = "rgb:cccc/cccc/cccc";
  a.colour_end = "\x1b\\";
  a.attributes = "\x1b[?62;c";
  return a;
}
TerminalAnswers urxvt() {
  TerminalAnswers a;
  a.attributes = "\x1b[?1;2c";
  return a;
}
TerminalAnswers tmux() {
  TerminalAnswers a;
  a.attributes = "\x1b[?1;2c";
  return a;
}
TerminalAnswers st() {
  TerminalAnswers a;
  a.colour = "rgb:cccc/cccc/cccc";
  a.attributes = "\x1b[?6c";
  return a;
}
TerminalAnswers silent() { return {}; }
}  // namespace family

TerminalSession::TerminalSession(SessionOptions options) : rows_(options.rows), columns_(options.columns) {
  // Before anything is made that the destructor, which a skip never
  // reaches, would have to undo.
  testing_support::require_pseudo_terminal();
  answers_ = options.answers;
  main_style_ = answers_.style;
  colour_ = answers_.colour;
  directory_ = options.directory;
  // Only a directory made here is removed by the destructor; one named in the options stays the
  // caller's.
  if (directory_.empty()) {
    directory_ = make_temp_dir();
    own_directory_ = true;
  }
  vt_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // The callbacks go in before the reset below, so that the cursor properties the reset announces
  // reach the session too.
  g_callbacks.bell = screen_bell;
  g_callbacks.settermprop = screen_settermprop;
  vterm_screen_set_callbacks(screen_, &g_callbacks, this);
  vterm_screen_enable_altscreen(screen_, options.alternate_screen ? 1 : 0);
  vterm_screen_reset(screen_, 1);

  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  // This pipe brings the program's process id back from the process that plays the shell.
  // Close-on-exec keeps the program from inheriting either end.
  int told_pid[2] = {-1, -1};
  if (options.job_control && pipe2(told_pid, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // The size is given with the fork, so the program finds the right rows and columns at its first
  // query.
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  // run_as_a_shell returns only in the process that is to become the program. There pid_ is still
  // 0, so it goes on into the next branch; the shell process ends inside the call.
  if (pid_ == 0 && options.job_control) run_as_a_shell(told_pid[1]);
  if (pid_ == 0) {
    if (options.before_exec) options.before_exec();
    if (chdir(directory_.c_str()) != 0) _exit(126);
    setenv("TERM", options.term.c_str(), 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    // putenv keeps the pointer it is given, so each entry is a copy that is left allocated until
    // execv replaces the process.
    for (const auto& e : options.extra_env) putenv(strdup(e.c_str()));
    std::vector<char*> argv = {const_cast<char*>("vellomar")};
    for (const auto& arg : options.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(options.program.empty() ? program_under_test() : options.program.c_str(), argv.data());
    _exit(127);
  }
  vterm_output_set_callback(vt_, drop_answer, nullptr);
  // pid_ is the direct child, the one that can be waited for; program_pid_ is the one that gets
  // signals and is looked up in /proc. They differ only under job control.
  program_pid_ = pid_;
  if (options.job_control) {
    // With the writing end closed here, a child that dies before it tells its number gives end of
    // file, and the read below does not hang.
    close(told_pid[1]);
    pid_t program = -1;
    if (::read(told_pid[0], &program, sizeof program) != sizeof program) throw std::runtime_error("no program");
    close(told_pid[0]);
    program_pid_ = program;
  }
}

// In the session's first process: the program goes into a process group of
// its own, in the foreground, as a shell starts a job, and this process
// stays for it as its shell, so that the program can be stopped (a stop
// is not delivered to a group no shell looks after); it ends as the
// program ends.
void TerminalSession::run_as_a_shell(int tell_fd) {
  const pid_t program = fork();
  if (program == 0) {
    // Parent and child both set the group, so it exists whichever of them runs first. SIGTTOU is
    // ignored around tcsetpgrp because a background process that calls it would be stopped. The
    // default comes back afterwards, since an ignored signal stays ignored across exec.
    setpgid(0, 0);
    std::signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(STDIN_FILENO, getpid());
    std::signal(SIGTTOU, SIG_DFL);
    return;  // on to the program
  }
  setpgid(program, program);
  std::signal(SIGTTOU, SIG_IGN);
  tcsetpgrp(STDIN_FILENO, program);
  [[maybe_unused]] const ssize_t n = ::write(tell_fd, &program, sizeof program);
  int status = 0;
  while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
  }
  // Dying of the same signal lets the session's waitpid see a death by signal, as it would without
  // the shell between.
  if (WIFSIGNALED(status)) {
    std::signal(WTERMSIG(status), SIG_DFL);
    kill(getpid(), WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

// The program is killed and waited for before its terminal and directory go, so no zombie is left.
// A process already reaped is not signalled, as its number may belong to another by then.
TerminalSession::~TerminalSession() {
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) close(master_);
  if (vt_ != nullptr) vterm_free(vt_);
  if (own_directory_) remove_tree(directory_);
}

void TerminalSession::on_property(int prop, int value) {
  if (prop == VTERM_PROP_CURSORVISIBLE) cursor_visible_ = value != 0;
  if (prop == VTERM_PROP_CURSORSHAPE) cursor_shape_ = value;
}

void TerminalSession::send(const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(master_, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// One step of the session: send what is due, wait for output, read one block, draw it and queue
// answers to its queries. True means bytes arrived, so callers repeat it until false to drain the
// terminal. False can come before the wait is over, when an answer falls due.
bool TerminalSession::pump(std::chrono::milliseconds wait) {
  send_due_answers();
  if (!due_answers_.empty()) {
    // Rounded up, because 0.4 ms left would otherwise become a wait of 0 and a busy loop. With a
    // wait of 50 ms and an answer due in 12.3 ms, poll gets 13. An overdue answer is held at 0,
    // since poll takes a negative time as no limit.
    const auto until =
        std::chrono::ceil<std::chrono::milliseconds>(due_answers_.front().first - std::chrono::steady_clock::now());
    wait = std::max(std::chrono::milliseconds(0), std::min(wait, until));
  }
  pollfd fd{master_, POLLIN, 0};
  if (::poll(&fd, 1, static_cast<int>(wait.count())) <= 0) {
    send_due_answers();
    return false;
  }
  char buffer[8192];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  // On Linux, reading the master fails once the last process has closed the other side, so this is
  // a moment to look for an exit.
  if (n <= 0) {
    reap(false);
    return false;
  }
  bytes_received_ += static_cast<std::size_t>(n);
  output_.append(buffer, static_cast<std::size_t>(n));
  vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
  follow_output();
  send_due_answers();
  return true;
}

namespace {

// The length of the escape sequence that starts `rest`, 0 while it is cut.
std::size_t sequence_length(std::string_view rest) {
  if (rest.size() < 2) return 0;
  if (rest[1] == '[') {
    // Parameter and intermediate bytes are skipped, and the next byte ends the sequence. In ESC [
    // 2 space q the scan stops at index 4, which gives a length of 5.
    std::size_t at = 2;
    while (at < rest.size() && rest[at] >= 0x20 && rest[at] <= 0x3f) ++at;
    return at < rest.size() ? at + 1 : 0;
  }
  if (rest[1] == ']' || rest[1] == 'P') {
    // A string opened with ] may end with BEL or ESC backslash, whichever comes first; one opened
    // with P ends only with ESC backslash.
    const std::size_t st = rest.find("\x1b\\", 2);
    const std::size_t bel = rest[1] == ']' ? rest.find('\x07', 2) : std::string_view::npos;
    if (bel < st) return bel + 1;
    if (st != std::string_view::npos) return st + 2;
    // A length of 1 steps over the escape alone, so an unclosed string cannot hold up all later
    // output.
    return rest.size() > 4096 ? 1 : 0;  // no string this long is ours
  }
  return 2;
}

// "rgb:aa/aa/aa" as a terminal tells it back: 16 bits a component.
std::string as_told(std::string_view colour) {
  if (colour.substr(0, 4) != "rgb:") return std::string(colour);
  std::string told = "rgb:";
  std::size_t from = 4;
  for (int component = 0; component < 3; ++component) {
    const std::size_t end = std::min(colour.find('/', from), colour.size());
    const std::string digits(colour.substr(from, end - from));
    if (digits.empty() || digits.size() > 4) return std::string(colour);
    // Each component is scaled by its own largest value: "f" becomes ffff, "8" becomes 8888 and
    // "80" becomes 8080. A component that is empty or longer than four digits returns the colour
    // as it was given.
    const unsigned long value = std::stoul(digits, nullptr, 16);
    const unsigned long full = (1UL << (4 * digits.size())) - 1;
    char scaled[8];
    std::snprintf(scaled, sizeof scaled, "%04lx", value * 0xffff / full);
    told += (component > 0 ? "/" : "") + std::string(scaled);
    from = end + 1;
  }
  return told;
}

}  // namespace

// What the program sent, in order: each sequence acts on the cursor as the
// family's does, and each query gets its answer from the cursor as it is.
void TerminalSession::follow_output() {
  // Everything before followed_ has been acted on once. A sequence cut by the end of a read leaves
  // followed_ at its escape, and it is looked at again from there when more has come.
  while (followed_ < output_.size()) {
    const std::size_t escape = output_.find('\x1b', followed_);
    if (escape == std::string::npos) {
      followed_ = output_.size();
      return;
    }
    const std::string_view rest(output_.data() + escape, output_.size() - escape);
    const std::size_t length = sequence_length(rest);
    if (length == 0) {
      followed_ = escape;  // the rest comes with the next read
      return;
    }
    act_on(rest.substr(0, length));
    followed_ = escape + length;
  }
}

void TerminalSession::act_on(std::string_view sequence) {
  // A reference, so that the style set below lands on the screen in use; families without a style
  // per screen share the main one.
  int& style = on_alternate_screen_ && answers_.style_per_screen ? alternate_style_ : main_style_;
  if (sequence.size() > 3 && sequence[1] == '[' && sequence.substr(sequence.size() - 2) == " q") {
    // ESC [ 5 space q has 5 bytes, which leaves the one digit "5"; with no digit the style is 0.
    // Anything but digits there leaves the style as it was.
    const std::string_view digits = sequence.substr(2, sequence.size() - 4);
    if (digits.find_first_not_of("0123456789") == std::string_view::npos)
      style = digits.empty() ? 0 : std::stoi(std::string(digits));
  } else if (sequence == "\x1b[?1049h") {
    on_alternate_screen_ = true;
    alternate_style_ = 0;
  } else if (sequence == "\x1b[?1049l") {
    on_alternate_screen_ = false;
  } else if (sequence == "\x1b[c") {
    if (!answers_.attributes.empty()) answer(answers_.attributes);
  } else if (sequence == "\x1bP$q q\x1b\\") {
    if (answers_.tells_style) answer("\x1bP1$r" + told_style() + " q\x1b\\");
  } else if (sequence.substr(0, 5) == "\x1b]12;") {
    // The terminator is one byte for BEL and two for ESC backslash. A query ended by BEL has 7
    // bytes, so end is 6 and the value is "?".
    const std::size_t end = sequence.back() == '\x07' ? sequence.size() - 1 : sequence.size() - 2;
    const std::string_view value = sequence.substr(5, end - 5);
    if (value != "?") {
      colour_ = as_told(value);
    } else if (!answers_.colour.empty()) {
      answer("\x1b]12;" + colour_ + answers_.colour_end);
    }
  } else if (sequence.substr(0, 5) == "\x1b]112") {
    colour_ = answers_.colour;  // the configured colour, which the user had here
  }
}

// Answers are queued, not sent. The delay is the same for each, so the queue stays in order of
// time and looking at its front is enough.
void TerminalSession::answer(std::string text) {
  due_answers_.emplace_back(std::chrono::steady_clock::now() + answers_.delay, std::move(text));
}

std::string TerminalSession::told_style() const {
  if (!answers_.tells_style) return "";
  const int style = on_alternate_screen_ && answers_.style_per_screen ? alternate_style_ : main_style_;
  if (style == 0) return std::to_string(answers_.told_for_0);
  if (style == 1) return std::to_string(answers_.told_for_1);
  return std::to_string(style);
}

std::string TerminalSession::told_colour() const { return answers_.colour.empty() ? "" : colour_; }

void TerminalSession::send_due_answers() {
  while (!due_answers_.empty() && due_answers_.front().first <= std::chrono::steady_clock::now()) {
    send(due_answers_.front().second);
    due_answers_.pop_front();
  }
}

// The status can be collected only once, so it is kept in raw_status_ and later calls return at
// once.
void TerminalSession::reap(bool block) {
  if (exited_ || pid_ <= 0) return;
  int status = 0;
  if (waitpid(pid_, &status, block ? 0 : WNOHANG) == pid_) {
    exited_ = true;
    raw_status_ = status;
  }
}

// The test runs before the clock is looked at, so a condition that already holds passes with any
// limit. Waits are cut to 50 ms so that conditions on files are checked again even when nothing is
// drawn.
bool TerminalSession::wait_until(const std::function<bool()>& test, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!test()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (!pump(std::min(left, std::chrono::milliseconds(50)))) {
      reap(false);
      if (exited_) {
        // Once the program has ended, its last output may still be in the terminal. It is read
        // before the final test, and the rest of the limit is not waited out.
        while (pump(std::chrono::milliseconds(20))) {
        }
        return test();
      }
    }
  }
  return true;
}

bool TerminalSession::wait_for_text(const std::string& text, std::chrono::milliseconds limit) {
  return wait_until([&] { return screen_contains(text); }, limit);
}

const char* program_under_test() {
  const char* other = std::getenv("VELLOMAR_UNDER_TEST");
  // A variable that is set but empty counts as unset.
  return other != nullptr && *other != '\0' ? other : VELLOMAR_BINARY;
}

// This reads no terminal while it waits, so it suits programs whose output goes to files.
bool wait_until_file(const std::function<bool()>& test, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!test()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

namespace {

// The bytes the process has read so far ("rchar" in /proc/PID/io), or 0.
std::size_t bytes_read_by(pid_t pid) {
  const std::string io = read_file("/proc/" + std::to_string(pid) + "/io");
  const std::size_t at = io.find("rchar: ");
  return at == std::string::npos ? 0 : std::stoul(io.substr(at + 7));
}

}  // namespace

bool TerminalSession::send_and_wait_until_read(const std::string& bytes, std::chrono::milliseconds limit) {
  // Taken before sending, or a quick read by the program would already be in the count. The kernel
  // counts reads from files as well as from the terminal.
  const std::size_t before = bytes_read_by(program_pid_);
  send(bytes);
  // Looked at every millisecond: the program may answer its read with
  // nothing to show, and the test's next bytes are to follow at once.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (bytes_read_by(program_pid_) < before + bytes.size()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pump(std::chrono::milliseconds(1));
  }
  return true;
}

bool TerminalSession::wait_until_waiting_for_key(std::chrono::milliseconds limit) {
  // wchan names the kernel function a process sleeps in; a name with "poll" in it means the
  // program is waiting for input.
  const std::string wchan = "/proc/" + std::to_string(program_pid_) + "/wchan";
  return wait_until([&] { return read_file(wchan).find("poll") != std::string::npos; }, limit);
}

bool TerminalSession::stays_asleep(std::chrono::milliseconds window) {
  const auto sleeps = [this] {
    const std::string status = read_file("/proc/" + std::to_string(program_pid_) + "/status");
    constexpr std::string_view kField = "voluntary_ctxt_switches:";
    // The first match is the wanted one: the nonvoluntary count, whose name contains the same
    // text, comes later in the file.
    const std::size_t at = status.find(kField);
    return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + kField.size(), nullptr, 10);
  };
  // A program that wakes and sleeps again raises the count, so an equal count means it slept
  // through the window. One quiet window in three tries is enough. Nothing is pumped meanwhile, so
  // the session itself sends nothing that could wake it.
  for (int tries = 0; tries < 3; ++tries) {
    settle();  // what came before is drawn
    if (!wait_until_waiting_for_key()) return false;
    const long before = sleeps();
    std::this_thread::sleep_for(window);
    if (before >= 0 && sleeps() == before) return true;
  }
  return false;
}

// Each block that arrives starts the quiet time anew.
void TerminalSession::settle(std::chrono::milliseconds quiet) {
  while (pump(quiet)) {
  }
}

// Output is read while waiting, or a program blocked on a full terminal could never end. The
// result is -1 while it still runs, its exit status, or 128 plus the signal, so 143 for death by
// SIGTERM. The last output is drawn before the return.
int TerminalSession::wait_exit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!exited_ && std::chrono::steady_clock::now() < deadline) {
    if (!pump(std::chrono::milliseconds(20))) reap(false);
  }
  if (!exited_) return -1;
  while (pump(std::chrono::milliseconds(20))) {
  }
  return WIFEXITED(raw_status_) ? WEXITSTATUS(raw_status_) : 128 + WTERMSIG(raw_status_);
}

std::vector<int> TerminalSession::rows_with_a_background() const {
  std::vector<int> rows;
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < columns_; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
      if (!VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) {
        rows.push_back(r);
        // One coloured cell is enough, so a row is listed once.
        break;
      }
    }
  }
  return rows;
}

std::string TerminalSession::row(int r) const {
  std::string text;
  for (int c = 0; c < columns_; ++c) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
    // A cell never written holds 0 and becomes a blank, which keeps later text in its column.
    if (cell.chars[0] == 0) {
      text += ' ';
    } else {
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
        base::cp437::append_utf8(text, cell.chars[i]);
    }
    // A character two columns wide also owns the next cell, which is passed over.
    if (cell.width > 1) c += cell.width - 1;
  }
  // In a blank row nothing is found, and npos + 1 wraps to 0, so the row becomes empty. Expected
  // rows are therefore written without trailing blanks.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string TerminalSession::screen_text() const {
  std::string text;
  for (int r = 0; r < rows_; ++r) text += row(r) + "\n";
  return text;
}

// Rows are joined by line ends, so text that wraps onto the next row is not found.
bool TerminalSession::screen_contains(const std::string& text) const {
  return screen_text().find(text) != std::string::npos;
}

int TerminalSession::cursor_row() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row;
}

int TerminalSession::cursor_column() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col;
}

// The picture and the kernel's terminal size change together. On Linux the kernel itself sends
// SIGWINCH to the foreground group when the size differs.
void TerminalSession::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

void TerminalSession::signal(int sig) { kill(program_pid_, sig); }

bool TerminalSession::line_modes() const {
  termios modes{};
  if (tcgetattr(master_, &modes) != 0) return false;
  // Both flags must be set; canonical input without echo does not count. On Linux the master
  // reports the settings the program made on its side.
  return (modes.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
}

}  // namespace e2e
