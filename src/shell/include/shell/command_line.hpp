// SPDX-License-Identifier: MIT
#pragma once
// The command line: vellomar [OPTION]... [MESSAGE]..., with the GNU
// conventions (getopt_long; "--" ends the options; --opt=value and
// --opt value both work).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "banner/settings.hpp"
#include "printer/destination.hpp"

namespace shell {

struct CommandLine {
  enum class Action {
    Menu,        // no MESSAGE: the options are the menu's start values
    PrintOnce,   // a MESSAGE: print one banner and exit
    Help,        // usage on standard output, exit 0
    Version,     // "vellomar" and the version on standard output, exit 0
    UsageError,  // `problem` and the usage line on standard error, exit 2
  };
  Action action = Action::Menu;
  // The settings to start from; with a MESSAGE, `message` holds it as the
  // message prompt stores a typed line.
  banner::BannerSettings start_values;
  printer::Destination destination;
  std::string problem;
  // A MESSAGE of "-" alone: the message is on standard input, for the
  // caller to read and give to take_input_message.
  bool message_on_input = false;
};

// The medium of a name the program does not know itself, as the print
// service's library knows it (printer::medium_from_print_service); nothing
// for a name it does not know either.
using MediumLookup = std::function<std::optional<printer::NamedMedium>(const std::string& name)>;

// `lookup` is asked only for a --media name that the program does not know
// itself; without one such a name is unknown. A medium that no page helper
// can draw is a usage error, as is a name nobody knows.
CommandLine parse_command_line(int argc, char* argv[], const MediumLookup& lookup = {});

// The message read from standard input: its lines joined by single
// blanks, the final newline dropped, decoded and typed as the command
// line's MESSAGE is. The same limit and problem as there; "" when it fits.
std::string take_input_message(std::string_view input, CommandLine& command);

// What --help prints.
std::string help_text();
// What a usage error prints after the problem.
std::string usage_hint();
// What --version prints: "vellomar 1.2".
std::string version_text();

}  // namespace shell
