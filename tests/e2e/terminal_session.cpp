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

#include <csignal>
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

int screen_bell(void* user) {
  static_cast<TerminalSession*>(user)->on_bell();
  return 1;
}

int screen_settermprop(VTermProp prop, VTermValue* value, void* user) {
  auto* session = static_cast<TerminalSession*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) session->on_property(prop, value->boolean);
  if (prop == VTERM_PROP_CURSORSHAPE) session->on_property(prop, value->number);
  return 1;
}

VTermScreenCallbacks g_callbacks = {};

void write_back(const char* bytes, size_t len, void* user) {
  const int fd = *static_cast<int*>(user);
  while (len > 0) {
    const ssize_t n = ::write(fd, bytes, len);
    if (n <= 0) return;
    bytes += n;
    len -= static_cast<size_t>(n);
  }
}

}  // namespace

TerminalSession::TerminalSession(SessionOptions options) : rows_(options.rows), columns_(options.columns) {
  // Before anything is made that the destructor, which a skip never
  // reaches, would have to undo.
  testing_support::require_pseudo_terminal();
  cursor_colour_answer_ = options.cursor_colour_answer;
  answer_delay_ = options.answer_delay;
  directory_ = options.directory;
  if (directory_.empty()) {
    directory_ = make_temp_dir();
    own_directory_ = true;
  }
  vt_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  g_callbacks.bell = screen_bell;
  g_callbacks.settermprop = screen_settermprop;
  vterm_screen_set_callbacks(screen_, &g_callbacks, this);
  vterm_screen_enable_altscreen(screen_, options.alternate_screen ? 1 : 0);
  vterm_screen_reset(screen_, 1);

  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    if (options.before_exec) options.before_exec();
    if (chdir(directory_.c_str()) != 0) _exit(126);
    setenv("TERM", options.term.c_str(), 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    for (const auto& e : options.extra_env) putenv(strdup(e.c_str()));
    std::vector<char*> argv = {const_cast<char*>("vellomar")};
    for (const auto& arg : options.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(options.program.empty() ? program_under_test() : options.program.c_str(), argv.data());
    _exit(127);
  }
  vterm_output_set_callback(vt_, write_back, &master_);
}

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

bool TerminalSession::pump(std::chrono::milliseconds wait) {
  pollfd fd{master_, POLLIN, 0};
  if (::poll(&fd, 1, static_cast<int>(wait.count())) <= 0) return false;
  char buffer[8192];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n <= 0) {
    reap(false);
    return false;
  }
  bytes_received_ += static_cast<std::size_t>(n);
  output_.append(buffer, static_cast<std::size_t>(n));
  vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
  if (!answered_ && !cursor_colour_answer_.empty() && output_.find("\x1b]12;?\x07") != std::string::npos) {
    answered_ = true;
    std::this_thread::sleep_for(answer_delay_);
    send(cursor_colour_answer_);
  }
  return true;
}

void TerminalSession::reap(bool block) {
  if (exited_ || pid_ <= 0) return;
  int status = 0;
  if (waitpid(pid_, &status, block ? 0 : WNOHANG) == pid_) {
    exited_ = true;
    raw_status_ = status;
  }
}

bool TerminalSession::wait_until(const std::function<bool()>& test, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!test()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (!pump(std::min(left, std::chrono::milliseconds(50)))) {
      reap(false);
      if (exited_) {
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
  return other != nullptr && *other != '\0' ? other : VELLOMAR_BINARY;
}

bool wait_until_file(const std::function<bool()>& test, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!test()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool TerminalSession::wait_until_waiting_for_key(std::chrono::milliseconds limit) {
  const std::string wchan = "/proc/" + std::to_string(pid_) + "/wchan";
  return wait_until([&] { return read_file(wchan).find("poll") != std::string::npos; }, limit);
}

void TerminalSession::settle(std::chrono::milliseconds quiet) {
  while (pump(quiet)) {
  }
}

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
    if (cell.chars[0] == 0) {
      text += ' ';
    } else {
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
        base::cp437::append_utf8(text, cell.chars[i]);
    }
    if (cell.width > 1) c += cell.width - 1;
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string TerminalSession::screen_text() const {
  std::string text;
  for (int r = 0; r < rows_; ++r) text += row(r) + "\n";
  return text;
}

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

void TerminalSession::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

void TerminalSession::signal(int sig) { kill(pid_, sig); }

bool TerminalSession::line_modes() const {
  termios modes{};
  if (tcgetattr(master_, &modes) != 0) return false;
  return (modes.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
}

}  // namespace e2e
