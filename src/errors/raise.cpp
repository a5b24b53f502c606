/*
 * Takes an error from raise_error to the installed trap and, when the trap returns, abandons the
 * innermost routine by throwing ResumeSignal. A single process-wide record holds the handlers, the
 * current error and the depths counted by RoutineLevel and FunctionLevel objects. A stop code, an
 * error inside the trap or one without a trap goes to the fatal handler, which must not return.
 */
#include "errors/raise.hpp"

#include <stdexcept>
#include <utility>

namespace errors {

namespace {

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

[[noreturn]] void fatal(ErrorCode code, std::uintptr_t address) {
  auto& m = machinery();
  if (m.fatal) m.fatal(code, address);
  throw std::logic_error("fatal error handler returned");
}

}  // namespace

const ErrorState& error_state() { return machinery().state; }

void install_trap(TrapHandler trap, FatalHandler fatal_handler) {
  auto& m = machinery();
  m.trap = std::move(trap);
  m.fatal = std::move(fatal_handler);
  m.state = {};
}

void uninstall_trap() {
  auto& m = machinery();
  m.trap = nullptr;
  m.fatal = nullptr;
  m.state = {};
}

void raise_error(ErrorCode code) {
  auto& m = machinery();
  const auto address = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  bool levels_given_up = m.function_depth > 0;
  for (;;) {
    if (m.state.in_trap || code >= kStopCondition || !m.trap) fatal(code, address);
    m.state.error = code;
    m.state.error_line = 0;
    m.state.in_trap = true;
    m.trap(code);
    // Resume: the error is cleared and the innermost routine abandoned.
    m.state.error = 0;
    m.state.in_trap = false;
    // An open function level at the time of the error counts like having no routine: the trap is
    // entered again with kNoRoutineToResume instead of a throw.
    if (m.routine_depth == 0 || levels_given_up) {
      // Nothing to go back from; every "C" meets the same failure again.
      levels_given_up = true;
      code = kNoRoutineToResume;
      continue;
    }
    throw ResumeSignal{};
  }
}

// Counting in constructor and destructor keeps the depth right when ResumeSignal unwinds the
// stack.
RoutineLevel::RoutineLevel() { ++machinery().routine_depth; }
RoutineLevel::~RoutineLevel() { --machinery().routine_depth; }
FunctionLevel::FunctionLevel() { ++machinery().function_depth; }
FunctionLevel::~FunctionLevel() { --machinery().function_depth; }

int routine_depth() { return machinery().routine_depth; }

}  // namespace errors
