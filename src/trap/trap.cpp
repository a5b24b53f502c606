// SPDX-License-Identifier: MIT
#include "trap/trap.hpp"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "base/posix_io.hpp"
#include "base/text.hpp"

// Start of the program image, from the linker.
extern "C" const char __executable_start;  // NOLINT(bugprone-reserved-identifier): the linker's name

namespace trap {

using base::ErrorCode;

namespace {

constexpr const char* kModuleName = "VELLOMAR";

}  // namespace

std::string error_name(ErrorCode code) {
  const base::ErrorInfo* info = base::find_error(code);
  return info != nullptr ? std::string(info->name) : "Unprintable error";
}

std::string meaning(ErrorCode code) {
  const base::ErrorInfo* info = base::find_error(code);
  return info != nullptr ? std::string(info->meaning) : "unprintable error";
}

std::string failure_line(const std::string& where, ErrorCode code) {
  return "vellomar: " + where + ": " + meaning(code) + " (error " + std::to_string(base::number(code)) + ")\n";
}

namespace {

[[noreturn]] void fail_run(const std::string& where, base::HeldOutput& held, ErrorCode code) {
  held.close_at_end();
  if (held.reader_gone()) {
    // As a filter ends when its reader goes: no word, the signal's status.
    base::end_by_signal(SIGPIPE);
  }
  // A job the destination named is named so, as every message about it.
  const std::string job = held.job_label();
  std::string line = failure_line(job.empty() ? where : job, code);
  // The destination's own words, where it gave them.
  if (const std::string note = held.failure_note(); !note.empty())
    line.insert(line.size() - 1, ": " + base::visible_text(note));
  base::write_all(STDERR_FILENO, line);
  std::_Exit(1);
}

}  // namespace

ExitOnError::ExitOnError(const std::string& where, base::HeldOutput& held)
    : installed_([where, &held](ErrorCode code) { fail_run(where, held, code); },
                 [where, &held](ErrorCode code, std::uintptr_t) { fail_run(where, held, code); }) {}

std::string report_text(ErrorCode code) {
  const int n = base::number(code);
  std::string text;
  // Below 50 only: error 50 itself is a "Disk Error", though the report's
  // line number (on_error) counts 50 in. The two tests differ on purpose.
  if (n < 50) text = "Syntax Error";
  if (n == 53) text = "File not Found";
  if (n == 64) text = "Bad File Name";
  if (text.empty()) text = "Disk Error";
  return text;
}

void on_error(console::Console& console, ErrorCode code) {
  console.write_text("** ");
  console.write_text(report_text(code));
  console.write_text(", ERR#");
  console.write_text(console::format_number(static_cast<std::int16_t>(base::number(code))));
  console.end_line();
  // Up to 50, and 50 itself: see report_text for the test that leaves 50 out.
  if (base::number(code) <= 50) {
    const auto line = static_cast<float>(base::error_state().error_line);
    if (line != 65535.0F) {
      console.write_text("** Error Line Number");
      console.write_text(console::format_number(line));
      console.end_line();
    }
  }
  console.write_text("Press 'C' to continue, anything to quit.");
  console.end_line();
  const std::string key = console.read_chars(1);
  if (key == "C" || key == "c") return;
  stop_program(console);
}

void stop_program(console::Console& console) {
  console.end_line();
  base::raise_error(ErrorCode::StopCondition);
}

std::string stop_line(ErrorCode code, std::uintptr_t address) {
  // A code address in the PC's segment:offset form, from the call's place
  // in the program image.
  const auto offset = static_cast<std::uint32_t>(address - reinterpret_cast<std::uintptr_t>(&__executable_start));
  const std::string where = base::hex_digits((offset >> 16) & 0xFFFF, 4) + ":" + base::hex_digits(offset & 0xFFFF, 4);
  std::string line = error_name(code);
  if (code != ErrorCode::StopCondition) line += " (" + std::to_string(base::number(code)) + ")";
  return line + " in module " + kModuleName + " at address " + where;
}

void fatal_report(console::Console& console, ErrorCode code, std::uintptr_t address) {
  // Written as standard output does it: at the cursor, without the
  // fitting of the screen writer.
  console.end_line();
  console.screen().write_raw(stop_line(code, address));
  console.end_line();
  console.abort_run();
}

ErrorTrap::ErrorTrap(console::Console& console)
    : installed_([&console](ErrorCode code) { on_error(console, code); },
                 [&console](ErrorCode code, std::uintptr_t address) { fatal_report(console, code, address); }) {}

}  // namespace trap
