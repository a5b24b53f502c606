// SPDX-License-Identifier: MIT
#pragma once
// LC_ALL set for as long as a Locale lives, for code that reads the user's
// locale from the environment.

#include <cstdlib>
#include <string>

namespace testing_support {

class Locale {
 public:
  explicit Locale(const char* name) {
    const char* now = std::getenv("LC_ALL");
    had_ = now != nullptr;
    if (had_) old_ = now;
    setenv("LC_ALL", name, 1);
  }
  ~Locale() {
    if (had_) {
      setenv("LC_ALL", old_.c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }
  Locale(const Locale&) = delete;
  Locale& operator=(const Locale&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace testing_support
