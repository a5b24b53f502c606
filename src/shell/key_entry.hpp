#pragma once
// Key entry and the two setting prompts.

#include <string>

#include "console/console.hpp"
#include "shell/settings.hpp"

namespace shell {

// Upper-casing changes only the codes 97-122, each to its code minus 32.
std::string upper_case(std::string text);

// What the last key or line entry gave. An entry that a resume abandons
// leaves it as it was, so its caller goes on as if that had been entered
// again.
struct EntryResult {
  std::string text;
};

// Waits for one keystroke without echo, a lower-case letter upper-cased.
const std::string& wait_key_upper(console::Console& console, EntryResult& result);
// Reads one edited line and upper-cases it; the echo keeps the case typed.
const std::string& read_line_upper(console::Console& console, EntryResult& result);

// Menu action 3: asks for the drawing character; "CHAR" or one character.
void prompt_print_char(console::Console& console, BannerSettings& settings, EntryResult& entry);
// Menu action 4: asks for the message; stored with exactly one trailing blank.
void prompt_message(console::Console& console, BannerSettings& settings, EntryResult& entry);

}  // namespace shell
