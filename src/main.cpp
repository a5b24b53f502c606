// vellomar: prints a typed message as a banner of big block letters.
// main only wires the subsystems together and ends the process.

#include <csignal>

#include "banner/band_render.hpp"
#include "console/console.hpp"
#include "console/posix_terminal.hpp"
#include "shell/menu.hpp"

int main() {
  int status = 0;
  int signal = 0;
  {
    console::PosixTerminal terminal;
    console::Console console(terminal);
    banner::BannerPrinter printer;
    try {
      shell::start_up(console, printer);
    } catch (const console::ProgramExit& end) {
      status = end.status;
      signal = end.signal;
    }
  }
  if (signal != 0) {
    // Ended by SIGTERM or SIGHUP: die of it, as the sender expects.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
  return status;
}
