// SPDX-License-Identifier: MIT
#pragma once
// Runs the built program on a pseudo-terminal and reads its screen through
// libvterm, a real terminal emulator.

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.hpp"

struct VTerm;
struct VTermScreen;

namespace e2e {

using namespace std::chrono_literals;

// A terminal's cursor as each family was measured to keep it and to tell
// it. The session follows what the program sends (DECSCUSR, OSC 12 and
// 112, the alternate screen) and answers each query from the cursor as it
// is then, in the order asked, `delay` after the query was read: DECRQSS
// of the cursor style ("ESC P $ q SP q ST"), the cursor colour ("ESC ] 12
// ; ? BEL") and the primary device attributes ("ESC [ c").
struct TerminalAnswers {
  // The DECSCUSR number of the user's cursor (0: the configured one), and
  // whether DECRQSS is answered, with the numbers told for 0 and for 1.
  int style = 2;
  bool tells_style = false;
  int told_for_0 = 0;
  int told_for_1 = 1;
  // True where the alternate screen has a cursor style of its own, the
  // configured one each time it is entered (kitty).
  bool style_per_screen = false;
  // The user's cursor colour, as the terminal tells it ("" where it tells
  // none), and how the answer ends.
  std::string colour;
  std::string colour_end = "\x07";
  std::string attributes;  // the answer to ESC [ c, "" for none
  std::chrono::milliseconds delay{0};
};

// The families, with the cursor their user had.
namespace family {
// xterm 379 with a user's red cursor, a steady block; 0 is told as 1.
TerminalAnswers xterm();
// VTE 0.70 (gnome-terminal): its own blinking block, told as 0.
TerminalAnswers vte();
// kitty 0.26: its configured cursor, told as 1 (and a blinking block as
// 0); a cursor of its own on the alternate screen; the colour answer ends
// with ST.
TerminalAnswers kitty();
// rxvt-unicode 9.30: the device attributes only.
TerminalAnswers urxvt();
// tmux 3.3a: the device attributes only.
TerminalAnswers tmux();
// st 0.9: the colour and the device attributes; no DECRQSS.
TerminalAnswers st();
// A terminal that answers nothing at all.
TerminalAnswers silent();
}  // namespace family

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
  // The program runs as a shell's job: in a process group of its own, in
  // the foreground, with a process of the session looking after it, so
  // that it can be stopped (SIGTSTP).
  bool job_control = false;
  // What the terminal answers to queries: xterm's, by default.
  TerminalAnswers answers = family::xterm();
};

class TerminalSession {
 public:
  explicit TerminalSession(SessionOptions options = {});
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  void send(const std::string& bytes);
  // Sends the bytes and reads output until the program has read as many
  // bytes more (its count in /proc/PID/io): for bytes that must come to it
  // in a read of their own, before whatever the test sends next.
  bool send_and_wait_until_read(const std::string& bytes, std::chrono::milliseconds limit = 5s);
  // Reads output until the screen satisfies the test or the time is up.
  bool wait_until(const std::function<bool()>& test, std::chrono::milliseconds limit = 5s);
  bool wait_for_text(const std::string& text, std::chrono::milliseconds limit = 5s);
  // Reads output until the program sleeps in its wait for a key (past any
  // pause it makes first).
  bool wait_until_waiting_for_key(std::chrono::milliseconds limit = 5s);
  // True when the program, asleep in its wait for a key, does not wake
  // once for a whole `window` (its voluntary context switches stay as they
  // are). What came before (keys, the terminal's answers) may still wake it
  // in the first window under load, so it is given three; a wait that looks
  // every so often wakes in every one.
  bool stays_asleep(std::chrono::milliseconds window = 1s);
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
  // What the terminal would tell now of the cursor on the screen in view:
  // the DECRQSS number and the colour ("" where it tells none).
  std::string told_style() const;
  std::string told_colour() const;
  void resize(int rows, int columns);
  void signal(int sig);
  // True when the program's terminal has canonical input and echo on.
  bool line_modes() const;
  pid_t pid() const { return program_pid_; }
  const std::string& directory() const { return directory_; }

  // libvterm callbacks.
  void on_bell() { ++bells_; }
  void on_property(int prop, int value);

 private:
  bool pump(std::chrono::milliseconds wait);
  void run_as_a_shell(int tell_fd);
  void reap(bool block);

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t pid_ = -1;          // the session's first process
  pid_t program_pid_ = -1;  // the program: pid_, or its job under job control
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
  void follow_output();
  void act_on(std::string_view sequence);
  void answer(std::string text);
  void send_due_answers();
  TerminalAnswers answers_;
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> due_answers_;
  std::size_t followed_ = 0;  // how far the output was followed
  int main_style_ = 0;        // the cursor styles, as DECSCUSR numbers
  int alternate_style_ = 0;
  bool on_alternate_screen_ = false;
  std::string colour_;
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
