#pragma once
// The whole program on the in-memory console: scripted keys in, the 80x25
// screen and the printer file out.

#include <string>

#include "banner/band_render.hpp"
#include "console/console.hpp"
#include "console/memory_platform.hpp"
#include "errors/raise.hpp"
#include "shell/menu.hpp"

namespace testing_support {

struct InMemoryProgram {
  explicit InMemoryProgram(std::string printer_name = "LPT1.DOS") : printer(std::move(printer_name)) {}

  // Runs the program until it ends; returns the exit status.
  int run() {
    try {
      shell::start_up(console, printer);
    } catch (const console::ProgramExit& end) {
      errors::uninstall_trap();
      return end.status;
    }
  }

  std::string line(int n) const { return console.screen().trimmed_line(n); }
  std::string screen_text() const {
    std::string text;
    for (int n = 1; n <= console::kLines; ++n) text += line(n) + "\n";
    return text;
  }

  console::MemoryPlatform platform;
  console::Console console{platform};
  banner::BannerPrinter printer;
};

}  // namespace testing_support
