// SPDX-License-Identifier: MIT
#include "shell/menu.hpp"

#include <array>

#include "base/raise.hpp"
#include "base/version.hpp"
#include "shell/job_channels.hpp"

namespace shell {

namespace {

// The menu's own clear-screen routine.
void clear_screen_routine(console::Console& console) {
  base::run_routine([&] { console.clear_screen(); });
}

void write_line(console::Console& console, const std::string& text) {
  console.write_text(text);
  console.end_line();
}

void write_setting(console::Console& console, const std::string& label, const std::string& value) {
  console.write_text(label);
  console.write_text(value);
  console.end_line();
}

struct MenuContext {
  console::Console& console;
  MenuState& state;
  banner::BannerPrinter& printer;
};

// The actions of the menu numbers 1 to 5, by position.
using MenuAction = void (*)(MenuContext&);
// The position is the menu number minus 1, so the order must match the numbered lines that
// show_menu writes. Number 6 has no entry, because the loop handles it through quit_requested.
constexpr std::array<MenuAction, 5> kActions = {
    [](MenuContext& m) { toggle_centered(m.state.settings); },
    [](MenuContext& m) { toggle_width(m.state.settings); },
    [](MenuContext& m) { prompt_print_char(m.console, m.state.settings, m.state.entry); },
    [](MenuContext& m) { prompt_message(m.console, m.state.settings, m.state.entry); },
    [](MenuContext& m) { m.printer.print(m.state.settings); },
};

}  // namespace

std::string title_line() { return "VELLOMAR " + std::string(base::kVersion); }

void show_menu(console::Console& console, const banner::BannerSettings& settings, const std::string& destination) {
  // Exactly 1 reads as "Yes"; toggle_centered stores just 0 or 1.
  const std::string centered = settings.centered == 1 ? "Yes" : "No";
  clear_screen_routine(console);
  console.end_line();
  console.end_line();
  write_line(console, title_line());
  write_line(console, "Prints a message as a banner of big block letters on the printer.");
  write_line(console, "A band holds 11 characters at 80 columns and 18 at 132 columns.");
  write_line(console, "The banner goes to " + destination + ".");
  write_line(console, "Settings last for this run only.");
  console.end_line();
  write_setting(console, "     <1> Centered   = ", centered);
  write_setting(console, "     <2> Width      =", console::format_number(settings.width));
  write_setting(console, "     <3> Character  = ", settings.print_char);
  write_setting(console, "     <4> Message    = ", settings.message);
  console.end_line();
  write_line(console, "     <5> Print Message");
  write_line(console, "     <6> Exit Program");
  console.end_line();
  write_line(console, "      Press key corresponding to function...");
  console.end_line();
}

void toggle_centered(banner::BannerSettings& settings) {
  // Any non-zero value turns to 0, so the result is 0 or 1 whatever was stored before.
  base::run_routine([&] { settings.centered = settings.centered != 0 ? 0 : 1; });
}

void toggle_width(banner::BannerSettings& settings) {
  // The test is for 80 alone: 80 becomes 132, and 132 or any other width becomes 80.
  base::run_routine([&] { settings.width = settings.width == 80 ? 132 : 80; });
}

std::int16_t menu_number(const std::string& keystroke) {
  // The size test comes first, so an empty keystroke is not indexed and a two-byte extended key
  // gives 0. For "7" the result is '7' - '0' = 7.
  if (keystroke.size() == 1 && keystroke[0] >= '1' && keystroke[0] <= '9') return keystroke[0] - '0';
  return 0;
}

void main_menu_loop(console::Console& console, MenuState& state, banner::BannerPrinter& printer,
                    printer::PrintStream& stream) {
  MenuContext context{console, state, printer};
  // Taken once before the loop, so each redraw names the same destination.
  const std::string destination = stream.destination().description();
  // What a print job tells and asks the user goes on this screen.
  ScreenChannel channel(console);
  // The channel is a local of this function, so the address handed over is good only while the
  // loop runs.
  stream.set_user_channel(&channel);
  for (;;) {
    show_menu(console, state.settings, destination);
    // This has to follow show_menu, which clears the screen and would wipe reports written before
    // it.
    channel.show_reports();
    // A key that gives 0 is read again without a redraw; the loop ends with choice between 1 and
    // 9.
    do {
      state.choice = menu_number(wait_key_upper(console, state.entry));
    } while (state.choice == 0);
    if (state.choice == 6) state.quit_requested = true;
    // choice is at least 1 here, so the index starts at 0. With five actions, 6 to 9 run none, and
    // 7, 8 and 9 just bring the menu up again.
    if (state.choice <= static_cast<int>(kActions.size())) kActions[state.choice - 1](context);
    if (state.quit_requested) console.terminate();
  }
}

// The menu state lives in this frame and is passed down by reference for the whole run. The start
// values are copied into it, so changes made in the menu do not reach the caller's settings.
void start_up(console::Console& console, banner::BannerPrinter& printer, printer::PrintStream& stream,
              const banner::BannerSettings& start_values) {
  MenuState state;
  state.settings = start_values;
  main_menu_loop(console, state, printer, stream);
}

}  // namespace shell
