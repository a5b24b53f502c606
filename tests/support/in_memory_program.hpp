// SPDX-License-Identifier: MIT
#pragma once
// The whole program on the in-memory console: scripted keys in, the 80x25
// screen and the printer file out. Wired as main wires the real one.

#include <string>

#include "banner/band_render.hpp"
#include "banner/settings.hpp"
#include "printer/print_stream.hpp"
#include "shell/menu.hpp"
#include "support/memory_platform.hpp"
#include "support/probed_console.hpp"
#include "trap/trap.hpp"

namespace testing_support {

struct InMemoryProgram {
  explicit InMemoryProgram(std::string printer_name = "LPT1.DOS")
      : stream(printer::Destination::path(std::move(printer_name))) {
    console.close_at_end(stream);
    stream.set_while_waiting([this] { console.end_if_asked(); });
  }

  // Runs the program until it ends; returns the exit status.
  int run(const banner::BannerSettings& start_values = {}) {
    const trap::ErrorTrap trap(console);
    try {
      shell::start_up(console, printer, stream, start_values);
    } catch (const ProgramExit& end) {
      return end.status;
    }
  }

  std::string line(int n) const { return console.screen().trimmed_line(n); }
  std::string screen_text() const {
    std::string text;
    for (int n = 1; n <= console::kLines; ++n) text += line(n) + "\n";
    return text;
  }
  const std::vector<std::string>& transcript() const { return platform.transcript.lines; }

  MemoryPlatform platform;
  ProbedConsole console{platform};
  printer::PrintStream stream;
  banner::BannerPrinter printer{stream};
};

}  // namespace testing_support
