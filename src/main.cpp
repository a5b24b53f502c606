// vellomar: prints a typed message as a banner of big block letters.
// This is the one place where the subsystems are wired together.

#include "banner/band_render.hpp"
#include "banner/settings.hpp"
#include "console/console.hpp"
#include "console/posix_terminal.hpp"
#include "errors/trap.hpp"
#include "shell/menu.hpp"

int main() {
  console::PosixTerminal terminal;
  console::Console console(terminal, terminal.transcript());
  const errors::ErrorTrap trap(console);
  banner::BannerPrinter printer;
  printer.watch_program_end(console);
  shell::start_up(console, printer, banner::BannerSettings{});
}
