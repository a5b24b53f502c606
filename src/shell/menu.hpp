#pragma once
// Start-up and the main menu loop.

#include <cstdint>
#include <string>

#include "banner/band_render.hpp"
#include "console/console.hpp"
#include "shell/key_entry.hpp"
#include "shell/settings.hpp"

namespace shell {

struct MenuState {
  BannerSettings settings;
  bool quit_requested = false;
  std::int16_t choice = 0;
  EntryResult entry;
};

// Clears the screen and writes the 18 lines of the menu with the current
// values; the cursor ends at column 1 of the line below.
void show_menu(console::Console& console, const BannerSettings& settings);

void toggle_centered(BannerSettings& settings);
void toggle_width(BannerSettings& settings);

// "1" to "9" give their value; every other keystroke gives 0.
std::int16_t menu_number(const std::string& keystroke);

// Draws the menu, waits for a digit key and runs its action, until "6".
[[noreturn]] void main_menu_loop(console::Console& console, MenuState& state, banner::BannerPrinter& printer);

// Installs the error trap, sets the start values, loads the glyph font and
// runs the menu loop. Does not return: the program ends by throwing
// console::ProgramExit.
[[noreturn]] void start_up(console::Console& console, banner::BannerPrinter& printer);

}  // namespace shell
