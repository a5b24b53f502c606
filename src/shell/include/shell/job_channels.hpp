#pragma once
// What a print job tells the user and asks of them: on the menu's screen,
// or, for a banner from the command line, on standard error and the
// terminal.

#include <optional>
#include <string>

#include "console/console.hpp"
#include "console/script_terminal.hpp"
#include "printer/user_channel.hpp"

namespace shell {

// A banner from the command line: words on standard error after
// "vellomar: WHERE: ", a password asked on the controlling terminal, and
// Ctrl-C that stops a wait for a busy printer.
class ScriptChannel : public printer::UserChannel {
 public:
  explicit ScriptChannel(std::string where) : where_(std::move(where)) {}
  void notify(const std::string& text) override;
  std::optional<std::string> read_password(const std::string& prompt) override;
  void waiting_for_printer(bool waiting) override;
  bool gave_up() override;

 private:
  std::string where_;
  std::optional<console::BreakRequest> break_;
};

// The menu: words below what the screen shows, as the error report writes
// them; a password typed with nothing shown (Enter ends it, Esc or Ctrl-C
// gives up); Ctrl-C that stops a wait for a busy printer.
class ScreenChannel : public printer::UserChannel {
 public:
  explicit ScreenChannel(console::Console& console) : console_(console) {}
  void notify(const std::string& text) override;
  std::optional<std::string> read_password(const std::string& prompt) override;
  void waiting_for_printer(bool waiting) override;
  bool gave_up() override;

 private:
  void write_line(const std::string& utf8);
  console::Console& console_;
};

}  // namespace shell
