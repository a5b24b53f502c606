// SPDX-License-Identifier: MIT
#pragma once
// The error trap: the numbered report, continue or quit, and the stop line.

#include <cstdint>
#include <string>

#include "base/program_end.hpp"
#include "base/raise.hpp"
#include "console/console.hpp"

namespace trap {

using base::ErrorCode;

// The report text of an error number: below 50 "Syntax Error", 53 "File not
// Found", 64 "Bad File Name", every other number "Disk Error".
std::string report_text(ErrorCode code);

// Writes the report where the cursor stands, then reads one key. Returns
// for "C" or "c", so that the raise path resumes; any other key stops the
// program through stop_program().
void on_error(console::Console& console, ErrorCode code);

// The quit path: an empty line, then the stop line through fatal_report().
[[noreturn]] void stop_program(console::Console& console);

// Writes an empty line and the line that names the error (a stop notice for
// the stop condition), the module and the code address, then ends the
// program through abort_run().
[[noreturn]] void fatal_report(console::Console& console, ErrorCode code, std::uintptr_t address);

// The line fatal_report() writes.
std::string stop_line(ErrorCode code, std::uintptr_t address);

// The error's name in the stop line, "Unprintable error" for a number the
// program does not name.
std::string error_name(ErrorCode code);
// The error in plain words, for a message: 27 gives "out of paper".
std::string meaning(ErrorCode code);
// The line that tells a failed run from the command line: "vellomar:
// LPT1.DOS: out of paper (error 27)".
std::string failure_line(const std::string& where, ErrorCode code);

// The trap of a run without a screen (a banner from the command line): the
// first error closes what is held open, writes failure_line() to standard
// error and ends the program with status 1.
class ExitOnError {
 public:
  ExitOnError(const std::string& where, base::HeldOutput& held);

 private:
  base::InstalledTrap installed_;
};

// on_error() and fatal_report() on the console, as the trap of every error
// raised while this lives.
class ErrorTrap {
 public:
  explicit ErrorTrap(console::Console& console);

 private:
  base::InstalledTrap installed_;
};

}  // namespace trap
