#include "shell/menu.hpp"

#include "errors/raise.hpp"
#include "errors/trap.hpp"

namespace shell {

namespace {

void clear_screen_routine(console::Console& console) {
  errors::run_routine([&] { console.clear_screen(); });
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

}  // namespace

void show_menu(console::Console& console, const BannerSettings& settings) {
  const std::string centered = settings.centered == 1 ? "Yes" : "No";
  clear_screen_routine(console);
  console.end_line();
  console.end_line();
  write_line(console, "VELLOMAR 1.2");
  write_line(console, "Prints a message as a banner of big block letters on the printer.");
  write_line(console, "A band holds 11 characters at 80 columns and 18 at 132 columns.");
  write_line(console, "The banner goes to LPT1.DOS in the current directory.");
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

void toggle_centered(BannerSettings& settings) { settings.centered = settings.centered != 0 ? 0 : 1; }

void toggle_width(BannerSettings& settings) { settings.width = settings.width == 80 ? 132 : 80; }

std::int16_t menu_number(const std::string& keystroke) {
  if (keystroke.size() == 1 && keystroke[0] >= '1' && keystroke[0] <= '9') return keystroke[0] - '0';
  return 0;
}

void main_menu_loop(console::Console& console, MenuState& state, banner::BannerPrinter& printer) {
  for (;;) {
    show_menu(console, state.settings);
    do {
      state.choice = menu_number(wait_key_upper(console, state.entry));
    } while (state.choice == 0);
    if (state.choice == 6) state.quit_requested = true;
    switch (state.choice) {
      case 1: errors::run_routine([&] { toggle_centered(state.settings); }); break;
      case 2: errors::run_routine([&] { toggle_width(state.settings); }); break;
      case 3: errors::run_routine([&] { prompt_print_char(console, state.settings, state.entry); }); break;
      case 4: errors::run_routine([&] { prompt_message(console, state.settings, state.entry); }); break;
      case 5:
        // A job abandoned after an error closes its stream, so that one
        // passing fault does not block every later job.
        if (!errors::run_routine([&] { banner::print_banner(state.settings, printer); })) {
          printer.stream.close_quietly();
        }
        break;
      default: break;
    }
    if (state.quit_requested) console.terminate();
  }
}

void start_up(console::Console& console, banner::BannerPrinter& printer) {
  errors::install_error_trap(console);
  MenuState state;
  state.settings.centered = 1;
  state.settings.print_char = "CHAR";
  state.settings.message = " ";
  state.quit_requested = false;
  state.settings.width = 80;
  printer.font = banner::load_font();
  console.set_stream_closer([&printer] { printer.stream.close_quietly(); });
  printer.stream.set_while_waiting([&console] { console.end_if_asked(); });
  main_menu_loop(console, state, printer);
}

}  // namespace shell
