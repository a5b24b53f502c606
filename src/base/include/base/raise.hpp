// SPDX-License-Identifier: MIT
#pragma once
// The one raise path of the program, and the routine levels that a resume
// goes back from. This library depends on nothing, so that every part of
// the program can raise through it.
//
// A service that fails calls raise_error(code). The installed trap runs at
// once, on top of the routine that failed, before anything is unwound. If
// the trap resumes, the innermost running routine is abandoned: its
// run_routine() call returns false and the caller goes on after it. With no
// routine running there is nothing to go back from, and error 3 is raised
// instead, again after every resume.

#include <cstdint>
#include <functional>

#include "base/error_codes.hpp"

namespace base {

// What the trap sees of the program's one error state.
struct ErrorState {
  ErrorCode error = ErrorCode::None;  // None while no error is pending
  std::uint16_t error_line = 0;       // the program keeps no line numbers
  bool in_trap = false;
};
const ErrorState& error_state();

// The trap: returns to resume; ends the program (never returns) to stop.
using TrapHandler = std::function<void(ErrorCode)>;
// Reports an error that the trap does not take and ends the program; it
// must not return.
using FatalHandler = std::function<void(ErrorCode, std::uintptr_t address)>;

// Makes `trap` and `fatal` the handlers of every error raised while it
// lives; the error state starts afresh. One installation at a time.
class InstalledTrap {
 public:
  InstalledTrap(TrapHandler trap, FatalHandler fatal);
  ~InstalledTrap();
  InstalledTrap(const InstalledTrap&) = delete;
  InstalledTrap& operator=(const InstalledTrap&) = delete;
};

// Raises a numbered error. Never returns: the trap either ends the program
// or resumes by abandoning the innermost running routine. Raised with no
// trap installed (a fault of the program itself), it names the error on
// standard error and aborts.
[[noreturn]] void raise_error(ErrorCode code);

// Thrown by a resume to the innermost routine level; only run_routine
// catches it.
struct ResumeSignal {};

namespace detail {
// Marks a routine level for as long as it lives; see run_routine.
class RoutineLevel {
 public:
  RoutineLevel();
  ~RoutineLevel();
  RoutineLevel(const RoutineLevel&) = delete;
  RoutineLevel& operator=(const RoutineLevel&) = delete;
};
}  // namespace detail

// Marks a function level that is not a routine level: a resume from an
// error inside it gives up every running level at once.
class FunctionLevel {
 public:
  FunctionLevel();
  ~FunctionLevel();
  FunctionLevel(const FunctionLevel&) = delete;
  FunctionLevel& operator=(const FunctionLevel&) = delete;
};

int routine_depth();

// The body of a routine, run as one routine level: a routine's definition
// is `base::run_routine([&] { ... })` around its whole body. True when it
// ran to its end, false when a resume abandoned it; whatever it changed
// before that stays changed.
template <class Body>
bool run_routine(Body&& body) {
  detail::RoutineLevel level;
  try {
    body();
    return true;
  } catch (const ResumeSignal&) {
    return false;
  }
}

}  // namespace base
