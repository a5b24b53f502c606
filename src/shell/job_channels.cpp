// SPDX-License-Identifier: MIT
#include "shell/job_channels.hpp"

#include <unistd.h>

#include "base/cp437.hpp"
#include "base/posix_io.hpp"
#include "base/text.hpp"
#include "console/keys.hpp"

namespace shell {

namespace {

// A sentence of the job's words: "The printer is busy ...; waiting."
std::string sentence(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

}  // namespace

void ScriptChannel::notify(const std::string& text) {
  base::write_all(STDERR_FILENO, "vellomar: " + where_ + ": " + text + "\n");
}

void ScriptChannel::job_named(const std::string& request_id, const std::string& label) {
  if (tell_request_id_) notify("request id is " + request_id);
  where_ = label;
}

bool ScriptChannel::read_password(const std::string& prompt, base::SecretBuffer& into) {
  return console::read_password_on_terminal(prompt, into);
}

void ScriptChannel::watch_for_break(bool watch) {
  if (watch) {
    break_.emplace();
  } else {
    break_.reset();
  }
}

void ScriptChannel::busy_wait_begins(const std::string& words) {
  // Ctrl-C stops only the wait from before the words are seen.
  watch_for_break(true);
  if (!busy_told_) notify(words);
  busy_told_ = true;
}

void ScriptChannel::following_job(bool following) {
  watch_for_break(following);
  // Someone at a terminal is told what the program waits for; a script's
  // standard error stays as quiet as lp's.
  if (following && isatty(STDERR_FILENO) == 1) notify("waiting for the job to be printed (Ctrl-C stops waiting)");
}

void ScriptChannel::stopped_following() {
  notify("stopped waiting; the job goes on at the printer");
  interrupted_ = true;
}

bool ScriptChannel::gave_up() { return break_ && break_->asked(); }

void ScreenChannel::write_line(const std::string& utf8) {
  console_.write_text(base::cp437::from_utf8(utf8));
  console_.end_line();
  console_.show_now();
}

void ScreenChannel::notify(const std::string& text) { write_line(sentence(text)); }

// The keys come in the PC's character set; the password goes in UTF-8,
// each character as it is typed, up to what the terminal's prompt takes.
bool ScreenChannel::read_password(const std::string& prompt, base::SecretBuffer& into) {
  into.clear();
  console_.write_text(base::cp437::from_utf8(prompt));
  for (;;) {
    const console::KeyEvent key = console_.next_key(console::Console::Paste::Taken);
    const bool control = key.kind == console::KeyEvent::Kind::Char && key.code < 32 && !key.literal && !key.pasted;
    if (key.is_break() || (control && key.code == console::code::kEsc)) {
      into.clear();
      console_.end_line();
      return false;
    }
    if (control && (key.code == console::code::kEnter || key.code == console::code::kLineFeed)) break;
    if (key.kind != console::KeyEvent::Kind::Char) continue;
    if ((control && key.code == console::code::kBackspace) || (key.code == console::code::kDelete && !key.literal)) {
      into.erase_last_character();
    } else if (!control) {
      // A character that does not fit is dropped whole.
      into.append_utf8(base::cp437::to_unicode(static_cast<std::uint8_t>(key.code)));
    }
  }
  console_.end_line();
  return true;
}

void ScreenChannel::busy_wait_begins(const std::string& words) {
  write_line(sentence(words));
  write_line("Ctrl-C stops waiting.");
}

void ScreenChannel::following_job(bool following) {
  if (!following) return;
  write_line("Waiting for the job to be printed.");
  write_line("Ctrl-C stops waiting; the job goes on.");
}

void ScreenChannel::stopped_following() { report("stopped waiting; the job goes on at the printer"); }

void ScreenChannel::show_reports() {
  std::vector<std::string> reports;
  reports.swap(reports_);
  for (const std::string& text : reports) write_line(sentence(text));
}

// Ctrl-C gives the job up in every wait of it; the keys typed after it
// are the report's or the menu's, once the job is over.
bool ScreenChannel::gave_up() { return console_.take_break(); }

}  // namespace shell
