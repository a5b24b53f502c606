// SPDX-License-Identifier: MIT
#pragma once
// Runs the built program on a pseudo-terminal and reads its screen through
// libvterm, a real terminal emulator.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

struct VTerm;
struct VTermScreen;

namespace e2e {

using namespace std::chrono_literals;

struct SessionOptions {
  int rows = 25;
  int columns = 80;
  std::string term = "xterm-256color";
  std::string directory;               // where the program runs; "" for a fresh temp dir
  std::vector<std::string> extra_env;  // NAME=value
  std::vector<std::string> args;       // the program's command line
  std::string program;                 // the program to run; "" for program_under_test()
  // False plays a terminal that ignores the alternate screen (GNU screen's
  // default): the program's cells stay on the one screen there is.
  bool alternate_screen = true;
  // Run in the program's process before it starts (entering a namespace).
  std::function<void()> before_exec;
  // What the terminal answers to the query of its cursor colour
  // ("ESC ] 12 ; ? BEL"), as xterm and rxvt-unicode answer it; "" for no
  // answer. It answers after `answer_delay`.
  std::string cursor_colour_answer;
  std::chrono::milliseconds answer_delay{0};
};

class TerminalSession {
 public:
  explicit TerminalSession(SessionOptions options = {});
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  void send(const std::string& bytes);
  // Reads output until the screen satisfies the test or the time is up.
  bool wait_until(const std::function<bool()>& test, std::chrono::milliseconds limit = 5s);
  bool wait_for_text(const std::string& text, std::chrono::milliseconds limit = 5s);
  // Reads output until the program sleeps in its wait for a key (past any
  // pause it makes first).
  bool wait_until_waiting_for_key(std::chrono::milliseconds limit = 5s);
  // Reads whatever arrives within the time.
  void settle(std::chrono::milliseconds quiet = 150ms);
  // Waits for the program to end; its exit status, or -1 on a time-out.
  int wait_exit(std::chrono::milliseconds limit = 5s);
  bool exited() const { return exited_; }
  int raw_status() const { return raw_status_; }

  // A screen row (0-based) as UTF-8, trailing blanks removed.
  std::string row(int r) const;
  std::string screen_text() const;
  bool screen_contains(const std::string& text) const;
  // Rows (0-based) with a cell whose background is not the terminal's own.
  std::vector<int> rows_with_a_background() const;
  int cursor_row() const;
  int cursor_column() const;
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_shape() const { return cursor_shape_; }
  int bells() const { return bells_; }
  std::size_t bytes_received() const { return bytes_received_; }
  void reset_byte_count() { bytes_received_ = 0; }
  // Every byte the program sent to its terminal so far.
  const std::string& output() const { return output_; }
  void resize(int rows, int columns);
  void signal(int sig);
  // True when the program's terminal has canonical input and echo on.
  bool line_modes() const;
  pid_t pid() const { return pid_; }
  const std::string& directory() const { return directory_; }

  // libvterm callbacks.
  void on_bell() { ++bells_; }
  void on_property(int prop, int value);

 private:
  bool pump(std::chrono::milliseconds wait);
  void reap(bool block);

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int raw_status_ = 0;
  int rows_;
  int columns_;
  bool cursor_visible_ = true;
  int cursor_shape_ = 0;
  int bells_ = 0;
  std::size_t bytes_received_ = 0;
  std::string output_;
  std::string directory_;
  bool own_directory_ = false;
  std::string cursor_colour_answer_;
  std::chrono::milliseconds answer_delay_{0};
  bool answered_ = false;
};

// The program under test: the one this build made, or the one that
// VELLOMAR_UNDER_TEST names (to hold the tests against another build).
const char* program_under_test();

// Waits, checking every few milliseconds, until the test holds.
bool wait_until_file(const std::function<bool()>& test, std::chrono::milliseconds limit = 10s);

using testing_support::make_temp_dir;
using testing_support::read_file;
using testing_support::remove_tree;

}  // namespace e2e
