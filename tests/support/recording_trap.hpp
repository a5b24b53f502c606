#pragma once
// An error trap for tests: records every raised error and resumes.

#include <stdexcept>
#include <string>
#include <vector>

#include "errors/raise.hpp"

namespace testing_support {

class RecordingTrap {
 public:
  RecordingTrap()
      : installed_(
            [this](errors::ErrorCode code) {
              // With no routine to go back from, a resume would loop on error 3.
              if (errors::routine_depth() == 0)
                throw std::runtime_error("error " + std::to_string(code) + " outside a routine");
              codes.push_back(code);
            },
            [](errors::ErrorCode code, std::uintptr_t) -> void {
              throw std::runtime_error("fatal error " + std::to_string(code));
            }) {}

  // Runs the body as a routine; the first error abandons it. Returns the
  // error it raised, 0 if none.
  template <class Body>
  int error_of(Body&& body) {
    const std::size_t before = codes.size();
    errors::run_routine(body);
    return codes.size() > before ? codes.back() : 0;
  }

  std::vector<errors::ErrorCode> codes;

 private:
  errors::InstalledTrap installed_;
};

}  // namespace testing_support
