// SPDX-License-Identifier: MIT
#pragma once
// What a print job tells the user and asks of them: on the menu's screen,
// or, for a banner from the command line, on standard error and the
// terminal.

#include <optional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/script_terminal.hpp"
#include "printer/user_channel.hpp"

namespace shell {

// A banner from the command line: words on standard error after
// "vellomar: WHERE: ", a password asked on the controlling terminal, and
// Ctrl-C that stops a wait for a busy printer or the following of a job;
// in the other waits Ctrl-C ends the program, and the helper cancels what
// the rule says.
class ScriptChannel : public printer::UserChannel {
 public:
  // `tell_request_id`: the job's request id is told once the destination
  // gives it, as lp tells it (for someone at a terminal, or a job
  // followed with --wait).
  explicit ScriptChannel(std::string where, bool tell_request_id = false)
      : where_(std::move(where)), tell_request_id_(tell_request_id) {}
  void notify(const std::string& text) override;
  // Says "request id is office-42" where asked to, and names the job so in
  // every later message.
  void job_named(const std::string& request_id, const std::string& label) override;
  bool read_password(const std::string& prompt, base::SecretBuffer& into) override;
  void busy_wait_begins(const std::string& words) override;
  void busy_wait_over() override { watch_for_break(false); }
  void following_job(bool following) override;
  void stopped_following() override;
  bool gave_up() override;
  // True once the user stopped following a job with Ctrl-C: the program
  // then ends as Ctrl-C ends it.
  bool interrupted() const { return interrupted_; }

 private:
  void watch_for_break(bool watch);
  std::string where_;
  bool tell_request_id_;
  std::optional<console::BreakRequest> break_;
  bool interrupted_ = false;
  bool busy_told_ = false;  // the words of a busy printer, once a run
};

// The menu: words below what the screen shows, as the error report writes
// them; a password typed with nothing shown (Enter ends it, Esc or Ctrl-C
// gives up); Ctrl-C (or Ctrl-Break) that gives the job up in any of its
// waits, while the keys typed after it wait for the report or the menu.
class ScreenChannel : public printer::UserChannel {
 public:
  explicit ScreenChannel(console::Console& console) : console_(console) {}
  void notify(const std::string& text) override;
  // Kept, and shown below the menu once it is drawn again after the job.
  void report(const std::string& text) override { reports_.push_back(text); }
  bool read_password(const std::string& prompt, base::SecretBuffer& into) override;
  void busy_wait_begins(const std::string& words) override;
  void following_job(bool following) override;
  void stopped_following() override;
  bool gave_up() override;
  // Writes what the last job reported, below the menu, once.
  void show_reports();

 private:
  void write_line(const std::string& utf8);
  console::Console& console_;
  std::vector<std::string> reports_;
};

}  // namespace shell
