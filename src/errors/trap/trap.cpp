/*
 * Supplies the handlers that raise_error calls, in two forms. ErrorTrap reports on the console and
 * reads a key: "C" returns to raise_error, and anything else raises kStopCondition, which arrives
 * at fatal_report because the trap is still active. ExitOnError writes one line to standard error
 * and ends the process with status 1. Both keep references, so the console or held output must
 * outlive the trap object.
 */
#include "errors/trap.hpp"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "console/posix_io.hpp"

// Start of the program image, from the linker.
extern "C" const char __executable_start;  // NOLINT(bugprone-reserved-identifier): the linker's name

namespace errors {

namespace {

constexpr const char* kModuleName = "VELLOMAR";

const char* error_name(ErrorCode code) {
  switch (code) {
    case 3: return "Return without routine";
    case 5: return "Illegal function call";
    case 14: return "Out of text space";
    case 16: return "Text expression too complex";
    case 24: return "Device timeout";
    case 25: return "Device fault";
    case 27: return "Out of paper";
    case 52: return "Bad file number";
    case 53: return "File not found";
    case 55: return "File already open";
    case 57: return "Device I/O error";
    case 61: return "Disk full";
    case 62: return "Input past end";
    case 64: return "Bad file name";
    case 67: return "Too many files";
    case 68: return "Device unavailable";
    case 70: return "Permission denied";
    case 71: return "Disk not ready";
    case 72: return "Disk media error";
    case 75: return "Path/File access error";
    case 76: return "Path not found";
    default: return "Unprintable error";
  }
}

}  // namespace

// Codes without wording of their own here take error_name's text with a small first letter: 5
// gives "illegal function call". name[0] exists because error_name returns no empty text.
std::string meaning(ErrorCode code) {
  switch (code) {
    case 24: return "printer not ready";
    case 25: return "write fault";
    case 27: return "out of paper";
    case 52: return "stream not open";
    case 53: return "file not found";
    case 55: return "stream already open";
    case 57: return "device I/O error";
    case 61: return "disk full";
    case 62: return "input past end";
    case 67: return "too many files";
    case 68: return "device unavailable";
    case 70: return "permission denied";
    case 75: return "path or file access error";
    case 76: return "path not found";
    default: {
      std::string name = error_name(code);
      name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
      return name;
    }
  }
}

// For where "lp" and code 61 the line is "vellomar: lp: disk full (error 61)".
std::string failure_line(const std::string& where, ErrorCode code) {
  return "vellomar: " + where + ": " + meaning(code) + " (error " + std::to_string(code) + ")\n";
}

namespace {

[[noreturn]] void fail_run(const std::string& where, console::HeldOutput& held, ErrorCode code) {
  // std::_Exit runs no destructors and no exit handlers, so the held output has to be closed here
  // by hand, before the message is written.
  held.close_at_end();
  console::write_all(STDERR_FILENO, failure_line(where, code));
  std::_Exit(1);
}

}  // namespace

ExitOnError::ExitOnError(const std::string& where, console::HeldOutput& held)
    : installed_([where, &held](ErrorCode code) { fail_run(where, held, code); },
                 [where, &held](ErrorCode code, std::uintptr_t) { fail_run(where, held, code); }) {}

// Coarser than error_name: codes below 50 all read as a syntax error, and from 50 up only 53 and
// 64 have their own text, so 61 is a "Disk Error".
std::string report_text(ErrorCode code) {
  std::string text;
  if (code < 50) text = "Syntax Error";
  if (code == 53) text = "File not Found";
  if (code == 64) text = "Bad File Name";
  if (text.empty()) text = "Disk Error";
  return text;
}

void on_error(console::Console& console, ErrorCode code) {
  console.write_text("** ");
  console.write_text(report_text(code));
  console.write_text(", ERR#");
  console.write_text(console::format_number(static_cast<std::int16_t>(code)));
  console.end_line();
  if (code <= 50) {
    const auto line = static_cast<float>(error_state().error_line);
    // A line of 65535 is not shown. A float holds that number exactly, so the comparison is exact.
    // raise_error sets the line to 0 before it calls the trap.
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

// Does not come back: raise_error sends kStopCondition straight to the fatal handler, whether or
// not a trap is active.
void stop_program(console::Console& console) {
  console.end_line();
  raise_error(kStopCondition);
}

std::string stop_line(ErrorCode code, std::uintptr_t address) {
  // A code address in the PC's segment:offset form, from the call's place
  // in the program image.
  const auto offset = static_cast<std::uint32_t>(address - reinterpret_cast<std::uintptr_t>(&__executable_start));
  char where[16];
  // Counting from the image start keeps the figure the same wherever the program is loaded. An
  // offset of 0x12345 prints as 0001:2345, and the 9 characters with their NUL fit the buffer.
  std::snprintf(where, sizeof where, "%04X:%04X", (offset >> 16) & 0xFFFF, offset & 0xFFFF);
  std::string line;
  if (code == kStopCondition) {
    line = "Program stopped";
  } else {
    line = std::string(error_name(code)) + " (" + std::to_string(code) + ")";
  }
  return line + " in module " + kModuleName + " at address " + where;
}

void fatal_report(console::Console& console, ErrorCode code, std::uintptr_t address) {
  // Written as standard output does it: at the cursor, without the
  // fitting of the screen writer.
  console.end_line();
  console.screen().write_raw(stop_line(code, address));
  console.end_line();
  // Has to end the run: if this returned, raise_error's fatal path would throw std::logic_error.
  console.abort_run();
}

ErrorTrap::ErrorTrap(console::Console& console)
    : installed_([&console](ErrorCode code) { on_error(console, code); },
                 [&console](ErrorCode code, std::uintptr_t address) { fatal_report(console, code, address); }) {}

}  // namespace errors
