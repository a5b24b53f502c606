// SPDX-License-Identifier: MIT
#pragma once
// Key entry and the two setting prompts.

#include <string>
#include <string_view>

#include "banner/settings.hpp"
#include "console/console.hpp"

namespace shell {

// The questions of the two prompts; the echo follows each on its line.
inline constexpr std::string_view kPrintCharPrompt = "What is the printable set of characters (CHAR default) : ";
inline constexpr std::string_view kMessagePrompt = "What is the message : ";

// What the last key or line entry gave. An entry that a resume abandons
// leaves it as it was, so its caller goes on as if that had been entered
// again.
struct EntryResult {
  std::string text;
};

// One routine level: waits for one keystroke without echo, a lower-case
// letter upper-cased.
const std::string& wait_key_upper(console::Console& console, EntryResult& result);
// One routine level: reads one edited line and upper-cases it; the echo
// keeps the case typed.
const std::string& read_line_upper(console::Console& console, EntryResult& result);

// Menu action 3, one routine level: asks for the drawing character;
// "CHAR" or one character.
void prompt_print_char(console::Console& console, banner::BannerSettings& settings, EntryResult& entry);
// Menu action 4, one routine level: asks for the message; stored with
// exactly one trailing blank.
void prompt_message(console::Console& console, banner::BannerSettings& settings, EntryResult& entry);

// The drawing character as the character prompt stores an answer: "CHAR"
// for an empty answer or CHAR, otherwise the first character upper-cased.
std::string print_char_from(const std::string& answer);
// The message as the message prompt stores a typed line: upper-cased, and
// one blank behind it.
std::string message_from(const std::string& typed);

}  // namespace shell
