// SPDX-License-Identifier: MIT
#pragma once
// A console whose screen services can be made to fail: each calls the probe
// with its name before it runs.

#include <functional>
#include <string_view>

#include "console/console.hpp"
#include "support/memory_platform.hpp"

namespace testing_support {

class ProbedConsole : public console::Console {
 public:
  explicit ProbedConsole(MemoryPlatform& platform) : Console(platform, &platform.transcript) {}

  using Probe = std::function<void(std::string_view service)>;
  Probe probe;

  void clear_screen() override {
    call("clear_screen");
    Console::clear_screen();
  }
  void write_text(std::string_view text) override {
    call("write_text");
    Console::write_text(text);
  }
  void end_line() override {
    call("end_line");
    Console::end_line();
  }

 private:
  void call(std::string_view service) {
    if (probe) probe(service);
  }
};

}  // namespace testing_support
