// SPDX-License-Identifier: MIT
#pragma once
// Start-up and the main menu loop.

#include <cstdint>
#include <string>

#include "banner/band_render.hpp"
#include "banner/settings.hpp"
#include "console/console.hpp"
#include "printer/print_stream.hpp"
#include "shell/key_entry.hpp"

namespace shell {

struct MenuState {
  banner::BannerSettings settings;
  bool quit_requested = false;
  std::int16_t choice = 0;
  // One result for the menu's key wait and for both prompts' line entry:
  // a line entry abandoned after an error leaves the menu key that chose
  // the prompt in it, so that print_char becomes "3" and message "4 ".
  EntryResult entry;
};

// The menu's title: "VELLOMAR 1.2".
std::string title_line();

// Clears the screen and writes the 18 lines of the menu with the current
// values; the cursor ends at column 1 of the line below. `destination`
// names where the banner goes.
void show_menu(console::Console& console, const banner::BannerSettings& settings, const std::string& destination);

// Menu actions 1 and 2, one routine level each.
void toggle_centered(banner::BannerSettings& settings);
void toggle_width(banner::BannerSettings& settings);

// "1" to "9" give their value; every other keystroke gives 0.
std::int16_t menu_number(const std::string& keystroke);

// Draws the menu, waits for a digit key and runs its action, until "6".
// `printer` writes to `stream`, whose destination the menu names and whose
// jobs tell and ask the user on the menu's screen.
[[noreturn]] void main_menu_loop(console::Console& console, MenuState& state, banner::BannerPrinter& printer,
                                 printer::PrintStream& stream);

// Starts the menu from the start values and runs it; the error trap must
// be installed. Does not return: the program ends through the console.
[[noreturn]] void start_up(console::Console& console, banner::BannerPrinter& printer, printer::PrintStream& stream,
                           const banner::BannerSettings& start_values);

}  // namespace shell
