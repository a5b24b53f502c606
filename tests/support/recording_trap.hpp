// SPDX-License-Identifier: MIT
#pragma once
// An error trap for tests: records every raised error and resumes.

#include <stdexcept>
#include <string>
#include <vector>

#include "base/raise.hpp"

namespace testing_support {

class RecordingTrap {
 public:
  RecordingTrap()
      : installed_(
            [this](base::ErrorCode code) {
              // With no routine to go back from, a resume would loop on error 3.
              if (base::routine_depth() == 0)
                throw std::runtime_error("error " + std::to_string(base::number(code)) + " outside a routine");
              codes.push_back(code);
            },
            [](base::ErrorCode code, std::uintptr_t) -> void {
              throw std::runtime_error("fatal error " + std::to_string(base::number(code)));
            }) {}

  // Runs the body as a routine; the first error abandons it. Returns the
  // number of the error it raised, 0 if none.
  template <class Body>
  int error_of(Body&& body) {
    const std::size_t before = codes.size();
    base::run_routine(body);
    return codes.size() > before ? base::number(codes.back()) : 0;
  }

  std::vector<base::ErrorCode> codes;

 private:
  base::InstalledTrap installed_;
};

}  // namespace testing_support
