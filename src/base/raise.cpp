// SPDX-License-Identifier: MIT
#include "base/raise.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace base {

namespace {

// Sends a numbered error to the installed trap handler and, when that returns, abandons the
// innermost routine by throwing ResumeSignal. One shared record holds the handlers, the error
// state and the two depth counts, which the level guards raise and lower. An error inside the
// trap, or a code from StopCondition up, goes to the fatal handler instead. Without a trap the
// process aborts.
struct TrapMachinery {
  ErrorState state;
  TrapHandler trap;
  FatalHandler fatal;
  int routine_depth = 0;
  int function_depth = 0;
};

TrapMachinery& machinery() {
  static TrapMachinery m;
  return m;
}

// No handler to go to: a fault of the program, not of the user's printer.
[[noreturn]] void unhandled(ErrorCode code) {
  const std::string text = "vellomar: error " + std::to_string(number(code)) + " raised outside the error trap\n";
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
  std::abort();
}

[[noreturn]] void fatal(ErrorCode code, std::uintptr_t address) {
  auto& m = machinery();
  // The fatal handler is expected not to return; if it does, the process aborts below.
  if (m.fatal) m.fatal(code, address);
  unhandled(code);
}

}  // namespace

const ErrorState& error_state() { return machinery().state; }

InstalledTrap::InstalledTrap(TrapHandler trap, FatalHandler fatal_handler) {
  auto& m = machinery();
  m.trap = std::move(trap);
  m.fatal = std::move(fatal_handler);
  m.state = {};
}

// Clears the handlers instead of restoring earlier ones, so installed traps do not nest.
InstalledTrap::~InstalledTrap() {
  auto& m = machinery();
  m.trap = nullptr;
  m.fatal = nullptr;
  m.state = {};
}

void raise_error(ErrorCode code) {
  auto& m = machinery();
  // Taken here, not in a helper, so that it points into the code that called raise_error.
  const auto address = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  // Inside a function level a resume must not unwind to a routine: the trap's return becomes
  // ReturnWithoutRoutine, again and again.
  bool levels_given_up = m.function_depth > 0;
  for (;;) {
    if (!m.trap) unhandled(code);
    if (m.state.in_trap || number(code) >= number(ErrorCode::StopCondition)) fatal(code, address);
    m.state.error = code;
    m.state.error_line = 0;
    m.state.in_trap = true;
    m.trap(code);
    // Resume: the error is cleared and the innermost routine abandoned.
    m.state.error = ErrorCode::None;
    m.state.in_trap = false;
    if (m.routine_depth == 0 || levels_given_up) {
      // Nothing to go back from; every "C" meets the same failure again.
      levels_given_up = true;
      code = ErrorCode::ReturnWithoutRoutine;
      continue;
    }
    throw ResumeSignal{};
  }
}

// Unwinding by ResumeSignal runs these destructors too, which keeps the depths right.
detail::RoutineLevel::RoutineLevel() { ++machinery().routine_depth; }
detail::RoutineLevel::~RoutineLevel() { --machinery().routine_depth; }
FunctionLevel::FunctionLevel() { ++machinery().function_depth; }
FunctionLevel::~FunctionLevel() { --machinery().function_depth; }

int routine_depth() { return machinery().routine_depth; }

}  // namespace base
