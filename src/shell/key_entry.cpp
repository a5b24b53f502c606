// SPDX-License-Identifier: MIT
#include "shell/key_entry.hpp"

#include "base/raise.hpp"
#include "base/text.hpp"
#include "console/line_entry.hpp"

namespace shell {

// Reads keys and edited lines from the console, upper-cases them and turns the answers to the two
// setting prompts into stored settings. Each entry runs inside base::run_routine and writes to the
// caller's EntryResult. The reference returned is to that object's text, so the next entry into it
// replaces what the reference shows. The prompts nest one routine in another: the line entry is a
// routine of its own inside the prompt's.
const std::string& wait_key_upper(console::Console& console, EntryResult& result) {
  base::run_routine([&] {
    std::string key = console.wait_keystroke();
    // Only a one-character keystroke is a letter; an extended key's second
    // byte is a scan code.
    if (key.size() == 1) key = base::upper_case(key);
    result.text = key;
  });
  return result.text;
}

const std::string& read_line_upper(console::Console& console, EntryResult& result) {
  base::run_routine([&] { result.text = base::upper_case(console::read_line(console, "")); });
  return result.text;
}

std::string print_char_from(const std::string& answer) {
  std::string stored = answer.empty() ? "CHAR" : base::upper_case(answer);
  // An empty answer has already become "CHAR", so resize(1) can shorten here but not pad: "xyz" is
  // stored as "X", while "char" stays whole.
  if (stored != "CHAR") stored.resize(1);
  return stored;
}

std::string message_from(const std::string& typed) { return base::upper_case(typed) + base::kBlank; }

void prompt_print_char(console::Console& console, banner::BannerSettings& settings, EntryResult& entry) {
  base::run_routine([&] {
    console.end_line();
    console.write_text(kPrintCharPrompt);
    settings.print_char = print_char_from(read_line_upper(console, entry));
  });
}

void prompt_message(console::Console& console, banner::BannerSettings& settings, EntryResult& entry) {
  base::run_routine([&] {
    console.end_line();
    console.write_text(kMessagePrompt);
    settings.message = message_from(read_line_upper(console, entry));
  });
}

}  // namespace shell
